#include "ppocr/text_detection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace orc::ppocr {
namespace {

// Whether (x, y) lies inside the convex quad, edges included.
bool inside(const Quad& quad, float x, float y) {
  bool positive = false, negative = false;
  for (std::size_t i = 0; i < 4; ++i) {
    const Point& a = quad[i];
    const Point& b = quad[(i + 1) % 4];
    const float side = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    positive |= side > 0;
    negative |= side < 0;
  }
  return !(positive && negative);
}

// The mean probability under the box: how sure the detector is that it holds text.
float box_score(const float* map, int width, int height, const Quad& box) {
  float min_x = box[0].x, max_x = min_x, min_y = box[0].y, max_y = min_y;
  for (const Point& p : box) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  const int x0 = std::clamp(int(std::floor(min_x)), 0, width - 1);
  const int x1 = std::clamp(int(std::ceil(max_x)), 0, width - 1);
  const int y0 = std::clamp(int(std::floor(min_y)), 0, height - 1);
  const int y1 = std::clamp(int(std::ceil(max_y)), 0, height - 1);
  double sum = 0;
  std::size_t count = 0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      if (!inside(box, float(x), float(y))) continue;
      sum += map[std::size_t(y) * width + x];
      ++count;
    }
  }
  return count == 0 ? 0.0f : float(sum / count);
}

// Connected regions of text pixels (8-neighbours), each as the points on its edge.
std::vector<std::vector<Point>> regions(const std::vector<std::uint8_t>& text, int width,
                                        int height, std::size_t max_regions) {
  std::vector<std::vector<Point>> found;
  std::vector<std::uint8_t> seen(text.size(), 0);
  std::vector<int> stack;
  const auto set = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < width && y < height && text[std::size_t(y) * width + x];
  };
  for (int start = 0; start < width * height && found.size() < max_regions; ++start) {
    if (!text[start] || seen[start]) continue;
    std::vector<Point> edge;
    seen[start] = 1;
    stack.push_back(start);
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      const int x = at % width, y = at / width;
      if (!set(x - 1, y) || !set(x + 1, y) || !set(x, y - 1) || !set(x, y + 1)) {
        edge.push_back({float(x), float(y)});
      }
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if (!set(x + dx, y + dy)) continue;
          const int next = (y + dy) * width + x + dx;
          if (seen[next]) continue;
          seen[next] = 1;
          stack.push_back(next);
        }
      }
    }
    found.push_back(std::move(edge));
  }
  return found;
}

}  // namespace

std::vector<Quad> boxes_from_map(const float* map, int width, int height, int picture_width,
                                 int picture_height, const BoxFinding& finding) {
  std::vector<Quad> boxes;
  if (width <= 0 || height <= 0) return boxes;
  std::vector<std::uint8_t> text(std::size_t(width) * height);
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = map[i] > finding.threshold;

  const float scale_x = float(picture_width) / width, scale_y = float(picture_height) / height;
  for (const auto& edge : regions(text, width, height, finding.max_boxes)) {
    const std::vector<Point> hull = convex_hull(edge);
    const Quad kernel = min_area_rect(hull);
    if (short_side(kernel) < finding.min_size) continue;
    if (box_score(map, width, height, kernel) < finding.box_threshold) continue;
    // The detector marks a shrunk kernel of each text line; grown back by the share of its area
    // to its outline it covers the whole line again.
    const std::vector<Point> corners(kernel.begin(), kernel.end());
    const float distance =
        polygon_area(corners) * finding.unclip_ratio / std::max(polygon_perimeter(corners), 1.0f);
    const Quad box = min_area_rect(convex_hull(offset_convex(corners, distance)));
    if (short_side(box) < finding.min_size + 2) continue;
    Quad scaled;
    for (std::size_t i = 0; i < 4; ++i) {
      scaled[i] = {std::clamp(std::round(box[i].x * scale_x), 0.0f, float(picture_width)),
                   std::clamp(std::round(box[i].y * scale_y), 0.0f, float(picture_height))};
    }
    // What the clamping flattened is no box.
    if (scaled[1].x - scaled[0].x <= 3 || scaled[3].y - scaled[0].y <= 3) continue;
    boxes.push_back(scaled);
  }
  return boxes;
}

float detection_scale(int width, int height, int side_limit, float upscale, long pixel_limit) {
  float ratio = upscale;
  const int longer = std::max(width, height);
  if (longer * ratio > side_limit) ratio = float(side_limit) / longer;
  const double pixels = double(width) * height * ratio * ratio;
  if (pixel_limit > 0 && pixels > pixel_limit) ratio *= float(std::sqrt(pixel_limit / pixels));
  return ratio;
}

namespace {

// A box of a horizontal line: wider than tall, its top edge level within a few hundredths.
bool upright_line(const Quad& box) {
  const float dx = box[1].x - box[0].x, dy = box[1].y - box[0].y;
  const Bounds b = bounds_of(box);
  return dx > 0 && std::abs(dy) <= 0.05f * dx && b.right - b.left > b.height();
}

}  // namespace

std::vector<Quad> joined_overlaps(std::vector<Quad> boxes) {
  // A box grown by a join may meet boxes it did not before: passes go on until one joins none.
  for (bool joined = true; joined;) {
    joined = false;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (!upright_line(boxes[i])) continue;
      for (std::size_t j = i + 1; j < boxes.size();) {
        const Bounds a = bounds_of(boxes[i]), b = bounds_of(boxes[j]);
        const float across = std::min(a.right, b.right) - std::max(a.left, b.left);
        const float down = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
        const float lower = std::min(a.height(), b.height());
        if (!upright_line(boxes[j]) || across <= 0 || down <= 0.5f * lower) {
          ++j;
          continue;
        }
        const Bounds u{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                       std::max(a.bottom, b.bottom)};
        boxes[i] = Quad{Point{u.left, u.top}, Point{u.right, u.top}, Point{u.right, u.bottom},
                        Point{u.left, u.bottom}};
        boxes.erase(boxes.begin() + j);
        joined = true;
      }
    }
  }
  return boxes;
}

DetectionSize detection_size(int width, int height, float scale) {
  const auto to32 = [](float side) { return std::max(32, int(std::lround(side / 32)) * 32); };
  return {to32(width * scale), to32(height * scale)};
}

Window detection_window(const Plane& picture, int side_limit, float upscale, long pixel_limit,
                        int margin) {
  const Window whole{0, 0, picture.width, picture.height};
  const Window inked = inked_window(picture, margin);
  const float seen_whole =
      detection_scale(picture.width, picture.height, side_limit, upscale, pixel_limit);
  const float seen_inked =
      detection_scale(inked.width, inked.height, side_limit, upscale, pixel_limit);
  // Cutting only pays where it lets the text be seen larger; else the blank around the text is
  // left as the detector was trained to see it.
  return seen_inked >= 1.1f * seen_whole ? inked : whole;
}

namespace {

// Where `count` spans of `length` start to cover [0, whole) evenly.
std::vector<int> span_starts(int whole, int length, int count) {
  std::vector<int> starts;
  for (int i = 0; i < count; ++i) {
    starts.push_back(count == 1 ? 0 : int(std::lround(double(whole - length) * i / (count - 1))));
  }
  return starts;
}

// How many spans of at most `longest` overlapping by `overlap` cover `whole`, and their length.
std::pair<int, int> spans(int whole, int longest, int overlap) {
  if (whole <= longest) return {1, whole};
  const int count = (whole - overlap + (longest - overlap) - 1) / (longest - overlap);
  return {count, (whole + (count - 1) * overlap + count - 1) / count};
}

}  // namespace

std::vector<Tile> detection_tiles(const Window& window, int side_limit, float upscale,
                                  long pixel_limit, float least_scale, int tile_side, int overlap) {
  const float scale =
      detection_scale(window.width, window.height, side_limit, upscale, pixel_limit);
  if (scale >= least_scale) return {{window, scale}};
  // A tile's side in the picture's pixels, and never so short that the overlap would be most of it.
  const int longest = std::max(2 * overlap, int(tile_side / least_scale));
  const auto [across, width] = spans(window.width, longest, overlap);
  const auto [down, height] = spans(window.height, longest, overlap);
  std::vector<Tile> tiles;
  for (int y : span_starts(window.height, height, down)) {
    for (int x : span_starts(window.width, width, across)) {
      tiles.push_back({{window.x + x, window.y + y, width, height}, least_scale});
    }
  }
  return tiles;
}

Tensor detection_input(const Plane& picture, DetectionSize size) {
  const Plane scaled = resized(picture, size.width, size.height);
  // The detector was trained on ImageNet-normalised BGR; a grey picture is the same in each.
  constexpr float kMean[3] = {0.485f, 0.456f, 0.406f};
  constexpr float kStd[3] = {0.229f, 0.224f, 0.225f};
  Tensor tensor;
  tensor.shape = {1, 3, size.height, size.width};
  const std::size_t area = std::size_t(size.width) * size.height;
  tensor.data.resize(3 * area);
  for (int c = 0; c < 3; ++c) {
    for (std::size_t i = 0; i < area; ++i) {
      tensor.data[c * area + i] = (scaled.pixels[i] / 255.0f - kMean[c]) / kStd[c];
    }
  }
  return tensor;
}

Window inked_window(const Plane& picture, int margin) {
  // Greys this close to the background are its noise or a faint panel, not text.
  constexpr int kInk = 32;
  int histogram[256] = {};
  for (std::uint8_t v : picture.pixels) ++histogram[v];
  const int background = int(std::max_element(histogram, histogram + 256) - histogram);
  int left = picture.width, right = -1, top = picture.height, bottom = -1;
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* row = picture.pixels.data() + std::size_t(y) * picture.width;
    for (int x = 0; x < picture.width; ++x) {
      if (std::abs(int(row[x]) - background) <= kInk) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {0, 0, picture.width, picture.height};
  left = std::max(0, left - margin);
  top = std::max(0, top - margin);
  right = std::min(picture.width - 1, right + margin);
  bottom = std::min(picture.height - 1, bottom + margin);
  return {left, top, right - left + 1, bottom - top + 1};
}

Plane cut(const Plane& picture, const Window& window) {
  Plane part;
  part.width = window.width;
  part.height = window.height;
  part.pixels.resize(std::size_t(window.width) * window.height);
  for (int y = 0; y < window.height; ++y) {
    const auto from = picture.pixels.begin() + std::size_t(window.y + y) * picture.width + window.x;
    std::copy(from, from + window.width, part.pixels.begin() + std::size_t(y) * window.width);
  }
  return part;
}

}  // namespace orc::ppocr
