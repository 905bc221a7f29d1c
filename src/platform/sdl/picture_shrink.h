#pragma once

#include "platform/sdl/sdl_handles.h"

namespace zibble::sdl {

/// The height a PNG of `natural` rows is uploaded at to be drawn `drawn` rows tall.
int png_raster_height(int natural, float drawn);

/// `surface` shrunk to `height` rows and its width in proportion, each pixel the mean of the
/// area it covers (colours weighted by alpha), as RGBA32; `surface` itself when it is no taller.
SurfacePtr shrunk_to(SurfacePtr surface, int height);

}  // namespace zibble::sdl
