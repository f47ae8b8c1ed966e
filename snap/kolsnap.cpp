#include "snap/kolsnap.h"

namespace snap {

// placeholder until the capture is built
void kolsnapMain(Kolsnap&) { pc::dosExit(0); }

}  // namespace snap
