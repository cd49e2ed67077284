#include "fontsahead.h"

#include <dlfcn.h>

namespace his::ui {

void readFontConfiguration()
{
    // The library is the window library's own: looked up in the program, not
    // linked a second time.
    using Init = int (*)();
    if (auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit")))
        init();
}

}  // namespace his::ui
