/*
 * Turns a packed nuclide code into display text: the name is built from the element field, the
 * mass field and two flag bits, and the category text comes from the three-bit category field.
 * element_text is the shared lookup, trying the symbol table first and then the special element
 * values.
 */
#include "nucname.h"

#include <stdio.h>
#include <string.h>

namespace zq {

namespace {

/* Element symbols by atomic number; null where the table has no symbol (104). */
const char* const element_symbols[] = {
    "",                                                                                 /* 0 */
    "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne",                         /* 1-10 */
    "Na", "Mg", "Al", "Si", "P",  "S",  "Cl", "Ar", "K",  "Ca",                         /* 11-20 */
    "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn",                         /* 21-30 */
    "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr",                         /* 31-40 */
    "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn",                         /* 41-50 */
    "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd",                         /* 51-60 */
    "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb",                         /* 61-70 */
    "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg",                         /* 71-80 */
    "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th",                         /* 81-90 */
    "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm",                         /* 91-100 */
    "Md", "No", "Lr", nullptr, "Db", "Sg", "Bh", "Hs", "Mt", "Ds",                      /* 101-110 */
    "Rg", "Uub", "UUt", "UUq", "UUp", "UUh", "UUs", "UUo",                              /* 111-118 */
};

const char* element_text(uint32_t element)
{
    // The bound check keeps element values past the table out of range, and the null entry at 104
    // sends that value to the switch below.
    if (element < sizeof element_symbols / sizeof element_symbols[0] && element_symbols[element])
        return element_symbols[element];
    switch (element) {
    case NUC_UNIDENTIFIED: return "Unidentified";
    case NUC_NATURAL_U: return "NU";
    case NUC_DEPLETED_U: return "DU";
    case NUC_LOW_ENRICHED_U: return "LEU";
    case NUC_HIGH_ENRICHED_U: return "HEU";
    // The element field can hold up to 255, so any value beyond the table that is not one of the
    // five special values ends here.
    default: return "Undefined";
    }
}

} // namespace

void get_nuclide_name(uint32_t code, char* text)
{
    // The mass field is nine bits wide, so mass runs from 0 to 511 and "-511" plus its NUL just
    // fills the five bytes of mass_text.
    const uint32_t mass = (code >> NUC_MASS_SHIFT) & NUC_MASS_MASK;
    char mass_text[5] = "";
    if (mass != 0)
        snprintf(mass_text, sizeof mass_text, "-%u", (unsigned)mass);
    // Element 55 with mass 137 gives "Cs-137", and element 43 with mass 99 and NUC_METASTABLE
    // gives "Tc-99m". The longest name, "Unidentified-511msh", is 19 characters plus NUL, which is
    // exactly NUCLIDE_NAME_SIZE.
    snprintf(text, NUCLIDE_NAME_SIZE, "%s%s%s%s", element_text(code & NUC_ELEMENT_MASK), mass_text,
             (code & NUC_METASTABLE) ? "m" : "", (code & NUC_SH) ? "sh" : "");
}

void get_nuclide_type(uint32_t code, char* text)
{
    static const char* const categories[] = {"NAT", "IND", "MED", "SNM"};
    // The three-bit field can hold 0 to 7, but only 0 to 3 have texts, so values 4 to 7 leave the
    // text empty.
    const uint32_t category = (code >> NUC_CATEGORY_SHIFT) & NUC_CATEGORY_MASK;
    text[0] = '\0';
    // Unidentified codes never get a category. The longest text is three characters plus NUL,
    // which matches NUCLIDE_TYPE_SIZE.
    if ((code & NUC_ELEMENT_MASK) != NUC_UNIDENTIFIED && category < 4)
        strcpy(text, categories[category]);
}

} // namespace zq
