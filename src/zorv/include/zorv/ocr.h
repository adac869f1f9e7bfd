#pragma once

#include <optional>
#include <string>

#include "zorv/base.h"

// Expands m(field) for each field of a parenthesised list of a catalogue.def row (up to three).
#define ZORV_EACH_FIELD(m, fields) ZORV_EACH_FIELD_(m, ZORV_UNPAREN_ fields)
#define ZORV_UNPAREN_(...) __VA_ARGS__
#define ZORV_EACH_FIELD_(m, ...) \
  ZORV_PICK_(__VA_ARGS__, ZORV_EACH3_, ZORV_EACH2_, ZORV_EACH1_, )(m, __VA_ARGS__)
#define ZORV_PICK_(a, b, c, each, ...) each
#define ZORV_EACH1_(m, a) m(a)
#define ZORV_EACH2_(m, a, b) m(a) m(b)
#define ZORV_EACH3_(m, a, b, c) m(a) m(b) m(c)

namespace zorv {

// The service's recognition calls, one method per row of catalogue.def. Images are byte strings
// (whole image files); options are form fields merged last into the request body, and the
// caller's map is never changed.
class ZorvOcr : public ZorvBase {
 public:
  using Options = std::optional<OrderedMap>;
  using ZorvBase::ZorvBase;

  // One method per row of catalogue.def, its fields as arguments before the options, e.g.
  // basicGeneral(image, options) or idcard(image, id_card_side, options).
#define ZORV_PARAM_(field) const std::string &field,
#define ZORV_CALL(method, path, fields) \
  Json method(ZORV_EACH_FIELD(ZORV_PARAM_, fields) const Options& options = std::nullopt);
#define ZORV_TWIN(method, twin, fields) ZORV_CALL(method, , fields)
#include "zorv/catalogue.def"
#undef ZORV_CALL
#undef ZORV_TWIN
#undef ZORV_PARAM_

  // Submits the image, then queries at most ceil(timeout / 1000) times, a second apart.
  Json tableRecognition(const std::string& image, const Options& options = std::nullopt,
                        double timeout = 10000);

 private:
  // The request body rule: the call's own fields in order, then the options, each option
  // replacing a field of its name in place.
  Json _post(const char* path, OrderedMap body, const Options& options);
};

}  // namespace zorv
