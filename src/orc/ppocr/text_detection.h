#pragma once

#include <cstddef>
#include <vector>

#include "ppocr/box_geometry.h"
#include "ppocr/onnx_runtime.h"
#include "ppocr/plane.h"

namespace orc::ppocr {

// How the detector's probability map becomes text boxes (differentiable binarisation).
struct BoxFinding {
  float threshold = 0.3f;      // a pixel is text above this probability
  float box_threshold = 0.6f;  // a box is kept when its mean probability is above this
  // How far a box grows back past the shrunk text kernel. More than the detector's training used
  // (1.5): screen text is small, and a box that cuts the tops of letters costs characters.
  float unclip_ratio = 2.0f;
  float min_size = 3;  // boxes with a shorter side are noise
  std::size_t max_boxes = 1000;
};

// The text boxes in `map` (height × width probabilities), scaled to a picture of
// picture_width × picture_height and kept inside it.
std::vector<Quad> boxes_from_map(const float* map, int width, int height, int picture_width,
                                 int picture_height, const BoxFinding& finding = {});

// `boxes` with each two upright boxes of one row that overlap made one, their bounding box: the
// detector sometimes parts a line at a narrow mark ("2019-" and "9-11-02" over "2019-11-02"),
// and the overlap was read twice.
std::vector<Quad> joined_overlaps(std::vector<Quad> boxes);

// The detector's input size for a picture seen at `scale`: each side a multiple of 32 and at
// least 32.
struct DetectionSize {
  int width = 32;
  int height = 32;
};
DetectionSize detection_size(int width, int height, float scale);
// The scale the detector sees a picture at: `upscale`, shrunk to within `side_limit` on its
// longer side and, when `pixel_limit` is above 0, to within that many pixels.
float detection_scale(int width, int height, int side_limit, float upscale, long pixel_limit);

// A rectangle of a picture.
struct Window {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
// The part of `picture` that holds anything but its background (its commonest grey), with
// `margin` pixels around, within the picture; the whole picture when it is all background.
Window inked_window(const Plane& picture, int margin);
Plane cut(const Plane& picture, const Window& window);
// What of `picture` the detector is to see within those limits: its inked part (with `margin`)
// where that is seen at least a tenth larger than the whole, as a large capture that is mostly
// blank is, whose small text the limits would shrink away; otherwise the whole picture.
Window detection_window(const Plane& picture, int side_limit, float upscale, long pixel_limit,
                        int margin);

// One look of the detector: a part of the picture and the scale it is seen at.
struct Tile {
  Window window;
  float scale = 1;
};
// How the detector sees `window` without seeing its text smaller than `least_scale`: whole, when
// the limits let it be seen at least that large; otherwise in tiles seen at `least_scale`, each
// within `tile_side` of the detector's pixels a side and overlapping its neighbours by `overlap`
// pixels of the picture, so that a line of text lower than that lies whole in one of them. A
// long screenshot, or a whole large screen of text, shrunk to within the limits at once would
// have its text shrunk away.
std::vector<Tile> detection_tiles(const Window& window, int side_limit, float upscale,
                                  long pixel_limit, float least_scale, int tile_side, int overlap);

// The detector's input tensor (1 × 3 × h × w) for `picture` at `size`.
Tensor detection_input(const Plane& picture, DetectionSize size);

}  // namespace orc::ppocr
