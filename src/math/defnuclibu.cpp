/*
 * Defines the default nuclide library as a structure whose bytes are the full library block, so
 * def_nuclide_lib_bytes hands it to identification unchanged. Each record holds the used marker, a
 * nuclide code, an activity factor of 1.0, the key-line hits it requires, how many leading lines
 * count as key lines, the table length, and (keV, intensity) pairs. Unlisted table entries are
 * zero-filled; their zero energy makes identification skip them.
 */
#include "defnuclibu.h"

#include "nucname.h"

namespace zq {

namespace {

// Identification skips a slot whose marker differs from this or whose required hit count is 0.
constexpr uint32_t used = NUCLIB_RECORD_MARKER;
// Every record claims the full table length, so matching walks all its lines, the zero-filled tail
// included.
constexpr uint32_t lines = NUCLIB_SLOT_LINES;

} // namespace

// Line order counts: only lines before key_lines add key hits, so in the first record 3 of the
// first 5 lines must find a free peak. A negative energy marks a line, and a record with one is
// accepted only if that line's window catches a free peak; the -6666 line matches the neutron
// pseudo-peak at 6666 keV, whose window runs about 6498 to 6834 keV. Records sharing a code are
// joined into one entry by the assignment pass. Intensity 0 lines add area but no activity term.
const nuclib_full_library def_nuclide_lib_u = {
    NUCLIB_MAGIC, NUCLIB_VERSION, 0, 0, NUCLIB_FULL_SLOTS,
    {
        {used, nuclide_code(88, 226, NUC_IND), 1.0f, 3, 5, lines,
         {{295, 0.2f}, {352, 0.37f}, {-609, 0.46f}, {1120, 0.15f}, {1760, 0.16f}, {2204, 0.05f},
          {768, 0.01f}, {77, 0.01f}, {1238, 0.01f}, {186, 0.03f}}},
        {used, nuclide_code(63, 152, NUC_IND), 1.0f, 3, 7, lines,
         {{40, 0.57f}, {-121, 0.284f}, {245, 0.08f}, {344, 0.26f}, {778, 0.964f}, {867, 0.04f},
          {964, 0.14f}, {1112, 0.13f}, {1408, 0.21f}}},
        {used, nuclide_code(92, 235, NUC_SNM), 1.0f, 2, 4, lines,
         {{1001, 0.005f}, {766, 0.09f}, {-185, 0.55f}, {93, 0.05f}, {143, 0.05f}}},
        {used, nuclide_code(92, 233, NUC_SNM), 1.0f, 2, 2, lines,
         {{440, 0.01f}, {725, 0.01f}, {584, 0.09f}, {677, 0.05f}}},
        {used, nuclide_code(92, 235, NUC_SNM), 1.0f, 2, 2, lines,
         {{185, 0.55f}, {143, 0.11f}, {93, 0.05f}}},
        {used, nuclide_code(90, 232, NUC_IND), 1.0f, 3, 9, lines,
         {{77, 0.2f}, {239, 0.45f}, {338, 0.11f}, {2615, 0.64f}, {911, 0.28f}, {583, 0.17f},
          {967, 0.22f}, {510, 0.1f}, {2103, 0.05f}, {92, 0.1f}, {727, 0}, {1593, 0}, {209, 0}}},
        {used, nuclide_code(90, 232, NUC_IND), 1.0f, 1, 1, lines,
         {{2615, 0.64f}, {239, 0.45f}, {338, 0.11f}, {77, 0.2f}, {911, 0.28f}, {583, 0.17f},
          {967, 0.22f}, {510, 0.1f}, {2103, 0.05f}, {92, 0.1f}, {727, 0}, {1593, 0}, {209, 0}}},
        {used, nuclide_code(94, 239, NUC_SNM), 1.0f, 3, 7, lines,
         {{59, 0.01f}, {380, 0.01f}, {208, 0.09f}, {96, 0.05f}, {418, 0.01f}, {340, 0.01f},
          {662, 0.01f}, {119, 0.01f}, {162, 0.01f}, {320, 0.01f}}},
        {used, nuclide_code(94, 239, NUC_SNM), 1.0f, 2, 5, lines,
         {{-59, 0.01f}, {380, 0.01f}, {119, 0.01f}, {418, 0.01f}, {206, 0.01f}}},
        {used, nuclide_code(94, 239, NUC_SNM), 1.0f, 2, 3, lines,
         {{-6666, 0}, {59, 0.01f}, {662, 0.01f}}},
        {used, nuclide_code(31, 67, NUC_MED), 1.0f, 3, 4, lines,
         {{93, 0.36f}, {184, 0.2f}, {300, 0.16f}, {393, 0.04f}, {494, 0.01f}, {888, 0.01f}}},
        {used, nuclide_code(53, 131, NUC_MED), 1.0f, 2, 3, lines,
         {{-364, 0.81f}, {722, 0.02f}, {637, 0.07f}, {80, 0.03f}}},
        {used, nuclide_code(56, 133, NUC_IND), 1.0f, 2, 4, lines,
         {{81, 0.36f}, {302, 0.18f}, {-356, 0.69f}, {280, 0.07f}, {31, 0.01f}, {160, 0.06f},
          {150, 0.06f}, {383, 0.09f}}},
        {used, nuclide_code(81, 201, NUC_MED), 1.0f, 2, 2, lines,
         {{70, 0.5f}, {167, 1}, {135, 0.25f}}},
        {used, nuclide_code(55, 137, NUC_IND), 1.0f, 1, 1, lines, {{662, 0.85f}, {32, 1}}},
        {used, nuclide_code(19, 40, NUC_NAT), 1.0f, 1, 1, lines, {{1460, 1}}},
        {used, nuclide_code(27, 60, NUC_IND), 1.0f, 2, 2, lines, {{1173, 1}, {1332, 1}}},
        {used, nuclide_code(43, 99, NUC_MED, NUC_METASTABLE), 1.0f, 1, 1, lines, {{141, 1}}},
        {used, nuclide_code(27, 57, NUC_IND), 1.0f, 1, 1, lines, {{125, 0.85f}, {90, 0.05f}}},
        {used, nuclide_code(95, 241, NUC_IND), 1.0f, 1, 1, lines, {{60, 0.36f}, {30, 0.08f}}},
        {used, nuclide_code(77, 192, NUC_IND), 1.0f, 2, 2, lines, {{314, 0.83f}, {468, 0.48f}, {606, 0.08f}}},
        {used, nuclide_code(49, 111, NUC_MED), 1.0f, 2, 2, lines, {{171, 0.9f}, {245, 0.94f}}},
        {used, nuclide_code(11, 22, NUC_IND), 1.0f, 2, 2, lines, {{511, 1.8f}, {1274, 1}}},
        {used, nuclide_code(36, 85, NUC_MED), 1.0f, 1, 1, lines, {{514, 1}, {184, 0.01f}}},
        {used, nuclide_code(24, 51, NUC_MED), 1.0f, 1, 1, lines, {{320, 0.1f}}},
        {used, nuclide_code(48, 109, NUC_IND), 1.0f, 2, 2, lines, {{88, 0.99f}, {22, 0.037f}}},
        {used, nuclide_code(54, 133, NUC_IND), 1.0f, 2, 2, lines, {{80, 0.36f}, {31, 0.38f}}},
    },
};

} // namespace zq
