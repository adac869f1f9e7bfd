#include "image/pix_ptr.h"

#include <leptonica/allheaders.h>

namespace orc {

void PixDeleter::operator()(Pix* pix) const { pixDestroy(&pix); }

}  // namespace orc
