/*
 * Rewrites SVG text so that a shape with a single paint carries its `opacity` in that paint's own
 * opacity attribute, which spares it a layer. One pass over the tags keeps a stack of open
 * elements and gathers edits as byte spans of the original text; they are applied together once
 * the whole document has been read. The scan is not a full XML parser: it gives up on whatever it
 * cannot follow, and the text then stays as it was.
 */
#include "platform/render/SvgOpacity.h"
#include "platform/core/TextTrim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zr {

namespace {

struct Attribute {
  std::string name, value;
  size_t begin = 0, end = 0;  // the span of `name="value"` in the text
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads the attributes of a start tag from `i` (just past its name) to its `>` or `/>`. False when the tag is
// not well formed.
bool ReadAttributes(const std::string& text, size_t& i, std::vector<Attribute>* out, bool* selfClosing) {
  // On success `i` ends just past the tag. A `>` inside a quoted value does not end the tag,
  // because values are skipped from quote to matching quote.
  for (;;) {
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i >= text.size()) return false;
    if (text[i] == '>') {
      *selfClosing = false;
      ++i;
      return true;
    }
    if (text.compare(i, 2, "/>") == 0) {
      *selfClosing = true;
      i += 2;
      return true;
    }
    Attribute a;
    a.begin = i;
    while (i < text.size() && !IsSpace(text[i]) && text[i] != '=' && text[i] != '>' && text[i] != '/') ++i;
    a.name = text.substr(a.begin, i - a.begin);
    while (i < text.size() && IsSpace(text[i])) ++i;
    // A lone `/` ends up here with an empty name, and an attribute without a value fails too, so
    // the caller drops the whole rewrite.
    if (a.name.empty() || i >= text.size() || text[i] != '=') return false;
    ++i;
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) return false;
    const char quote = text[i++];
    const size_t close = text.find(quote, i);
    if (close == std::string::npos) return false;
    a.value = text.substr(i, close - i);
    i = close + 1;
    a.end = i;
    out->push_back(std::move(a));
  }
}

// The first of duplicate names wins. The pointer is into the vector, so it lasts only while the
// vector is unchanged.
const Attribute* Find(const std::vector<Attribute>& attributes, const char* name) {
  for (const Attribute& a : attributes)
    if (a.name == name) return &a;
  return nullptr;
}

// A plain number (no unit, no percentage), clamped to 0..1 as opacities are. False when it is anything else.
bool ReadOpacity(const std::string& value, double* out) {
  const std::string v = TrimmedWhiteSpace(value);
  if (v.empty()) return false;
  char* end = nullptr;
  const double d = std::strtod(v.c_str(), &end);
  // The number must use up the whole trimmed value: "50%" stops at the percent sign and is
  // refused, while "1.5" is read and becomes 1.
  if (end != v.c_str() + v.size() || !std::isfinite(d)) return false;
  *out = std::clamp(d, 0.0, 1.0);
  return true;
}

bool OneOf(const std::string& name, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// Attributes that give a shape paint or style from elsewhere, or draw it through a layer of its own anyway.
const std::initializer_list<const char*> INHERITED_PAINT = {"fill", "stroke", "fill-opacity", "stroke-opacity",
                                                            "style", "class", "paint-order"};
const std::initializer_list<const char*> LAYERED = {"style", "class", "filter", "mask", "clip-path", "marker",
                                                    "marker-start", "marker-mid", "marker-end", "paint-order"};

struct Edit {
  size_t begin, end;
  std::string text;
};

// The edits that fold one shape's opacity into the opacity of the one paint it has; none when it cannot.
void FoldShape(const std::vector<Attribute>& attributes, std::vector<Edit>* edits) {
  const Attribute* opacity = Find(attributes, "opacity");
  if (!opacity) return;
  // A style can override the attributes read below, so their values alone would not tell how the
  // shape is painted.
  for (const Attribute& a : attributes)
    if (OneOf(a.name, LAYERED)) return;
  double alpha = 1;
  if (!ReadOpacity(opacity->value, &alpha)) return;
  const Attribute* fill = Find(attributes, "fill");
  const Attribute* stroke = Find(attributes, "stroke");
  const bool fills = !fill || TrimmedWhiteSpace(fill->value) != "none";  // black unless said otherwise
  const bool strokes = stroke && TrimmedWhiteSpace(stroke->value) != "none";
  if (fills == strokes) return;  // both overlap in the layer; neither: nothing to gain
  const char* paintOpacity = fills ? "fill-opacity" : "stroke-opacity";
  const Attribute* own = Find(attributes, paintOpacity);
  double before = 1;
  // An unreadable paint opacity leaves the shape alone; this must come before the first edit is
  // pushed, or half a fold would remain.
  if (own && !ReadOpacity(own->value, &before)) return;
  char value[64];
  std::snprintf(value, sizeof value, "%.9g", alpha * before);
  // The product takes the place of `opacity`, and the paint's old attribute is blanked so that the
  // name does not occur twice. With opacity="0.5" fill-opacity="0.4" the shape ends up with
  // fill-opacity="0.2" alone.
  edits->push_back({opacity->begin, opacity->end, std::string(paintOpacity) + "=\"" + value + "\""});
  if (own) edits->push_back({own->begin, own->end, ""});
}

}  // namespace

// Returns true only when the text was changed. Every false leaves `*svg` untouched, including when
// a problem turns up after edits have been gathered.
bool FoldShapeOpacity(std::string* svg) {
  const std::string& text = *svg;
  if (text.find("opacity") == std::string::npos) return false;
  // Each of these can give a shape paint or content that its own tag and its ancestors do not
  // show.
  if (text.find("<style") != std::string::npos || text.find("<!ENTITY") != std::string::npos ||
      text.find("<use") != std::string::npos)
    return false;
  struct Open {
    std::string name;
    bool plain;  // a grouping element that gives its children no paint
  };
  std::vector<Open> open;
  std::vector<Edit> edits;
  size_t i = 0;
  for (;;) {
    i = text.find('<', i);
    if (i == std::string::npos) break;
    size_t end = std::string::npos;
    // Comments and CDATA are tested before the general `<!` case, which they would also match;
    // tags inside them are skipped. An unclosed one leaves `end` at npos and is refused after the
    // chain.
    if (text.compare(i, 4, "<!--") == 0) end = text.find("-->", i + 4), end = end == std::string::npos ? end : end + 3;
    else if (text.compare(i, 9, "<![CDATA[") == 0) end = text.find("]]>", i), end = end == std::string::npos ? end : end + 3;
    else if (text.compare(i, 2, "<?") == 0) end = text.find("?>", i), end = end == std::string::npos ? end : end + 2;
    else if (text.compare(i, 2, "<!") == 0) {
      end = text.find('>', i);
      // A DOCTYPE with an internal subset can hold `>` characters of its own, so the first one
      // found need not be its end.
      if (end != std::string::npos && text.substr(i, end - i).find('[') != std::string::npos) return false;
      if (end != std::string::npos) ++end;
    } else if (text.compare(i, 2, "</") == 0) {
      end = text.find('>', i);
      if (end == std::string::npos) return false;
      const std::string name = TrimmedWhiteSpace(text.substr(i + 2, end - i - 2));
      if (open.empty() || open.back().name != name) return false;
      open.pop_back();
      ++end;
    } else {
      size_t j = i + 1;
      while (j < text.size() && !IsSpace(text[j]) && text[j] != '>' && text[j] != '/') ++j;
      const std::string name = text.substr(i + 1, j - i - 1);
      std::vector<Attribute> attributes;
      bool selfClosing = false;
      if (name.empty() || !ReadAttributes(text, j, &attributes, &selfClosing)) return false;
      end = j;
      // Every ancestor counts, since fill and stroke are inherited through any depth. A group's
      // own `opacity` is no obstacle: it is not inherited but applies to the group as a whole.
      const bool parentsPlain = std::all_of(open.begin(), open.end(), [](const Open& o) { return o.plain; });
      if (!selfClosing) {
        bool plain = OneOf(name, {"svg", "g", "a"});
        for (const Attribute& a : attributes) plain = plain && !OneOf(a.name, INHERITED_PAINT);
        // Elements outside the short list, such as `defs` or `mask`, are pushed as not plain,
        // which keeps the shapes within them unedited. So is a shape written with a separate end
        // tag, as it may have children.
        open.push_back({name, plain});
      } else if (parentsPlain && OneOf(name, {"rect", "circle", "ellipse", "path", "polygon", "polyline"})) {
        FoldShape(attributes, &edits);
      }
    }
    if (end == std::string::npos) return false;
    i = end;
  }
  // Elements still open at the end mean a truncated document, which is not edited.
  if (edits.empty() || !open.empty()) return false;
  // Applied from the last span to the first, so a replacement of another length does not shift the
  // offsets of those still to come.
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin > b.begin; });
  std::string out = text;
  for (const Edit& e : edits) out.replace(e.begin, e.end - e.begin, e.text);
  *svg = std::move(out);
  return true;
}

}  // namespace zr
