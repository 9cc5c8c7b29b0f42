// Result bits of the stabilisation checks and the check-source finders: family bits say which
// nuclide families a peak list shows, reference bits say which line pair was stored.
#ifndef TQ70_ZQ_STAB_RESULT_H
#define TQ70_ZQ_STAB_RESULT_H

namespace zq {

constexpr int STAB_UTH = 0x001;         // U/Th doublet family
constexpr int STAB_TH = 0x002;          // thorium series
constexpr int STAB_U = 0x004;           // uranium series
constexpr int STAB_CS = 0x008;          // caesium
constexpr int STAB_K = 0x010;           // potassium
constexpr int STAB_REF_TH2615 = 0x020;  // a Th 2615 keV pair is stored
constexpr int STAB_REF_U1760 = 0x040;   // a U 1760 keV pair is stored
constexpr int STAB_REF_CS662 = 0x080;   // a Cs 662 keV pair is stored
constexpr int STAB_REF_K1460 = 0x100;   // a K 1460 keV pair is stored
constexpr int STAB_FALLOUT = 0x200;     // a fallout pattern matched
constexpr int STAB_REF_FALLOUT = 0x400; // a fallout line pair is stored
constexpr int STAB_PO = 0x800;          // the K/Po pair was confirmed

} // namespace zq

#endif
