/* Nuclide codes: a 32-bit integer naming a nuclide by bit fields, and its name and category texts. */
#ifndef TQ70_NUCNAME_H
#define TQ70_NUCNAME_H

#include <stdint.h>

namespace zq {

/* Bit fields of a nuclide code. */
constexpr uint32_t NUC_ELEMENT_MASK = 0xFFu;       /* bits 0-7: atomic number or a special value */
constexpr int NUC_MASS_SHIFT = 8;                  /* bits 8-16: mass number, 0 = none */
constexpr uint32_t NUC_MASS_MASK = 0x1FFu;
constexpr int NUC_CATEGORY_SHIFT = 17;             /* bits 17-19: 0 NAT, 1 IND, 2 MED, 3 SNM */
constexpr uint32_t NUC_CATEGORY_MASK = 0x7u;
constexpr uint32_t NUC_METASTABLE = 1u << 20;      /* name ends in "m" */
constexpr uint32_t NUC_SH = 1u << 21;              /* name ends in "sh" */

/* Special element values. */
constexpr uint32_t NUC_UNIDENTIFIED = 128;
constexpr uint32_t NUC_NATURAL_U = 200;
constexpr uint32_t NUC_DEPLETED_U = 201;
constexpr uint32_t NUC_LOW_ENRICHED_U = 202;
constexpr uint32_t NUC_HIGH_ENRICHED_U = 203;

enum nuclide_category : uint32_t { NUC_NAT = 0, NUC_IND = 1, NUC_MED = 2, NUC_SNM = 3 };

/* Buffer sizes the two texts need, terminating NUL included. */
constexpr int NUCLIDE_NAME_SIZE = 20;
constexpr int NUCLIDE_TYPE_SIZE = 4;

/* Builds a code from its fields. */
constexpr uint32_t nuclide_code(uint32_t element, uint32_t mass, uint32_t category, uint32_t flags = 0)
{
    return (element & NUC_ELEMENT_MASK) | ((mass & NUC_MASS_MASK) << NUC_MASS_SHIFT)
        | ((category & NUC_CATEGORY_MASK) << NUC_CATEGORY_SHIFT) | flags;
}

/* Writes the nuclide name ("Cs-137", "Tc-99m", "Unidentified") into text[NUCLIDE_NAME_SIZE]. */
void get_nuclide_name(uint32_t code, char* text);
/* Writes the category ("NAT", "IND", "MED", "SNM" or empty) into text[NUCLIDE_TYPE_SIZE]. */
void get_nuclide_type(uint32_t code, char* text);

} // namespace zq

#endif
