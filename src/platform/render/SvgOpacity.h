#pragma once
// Drawing an SVG element with `opacity` below 1 takes a layer of the whole picture's size: the element is drawn
// into it and the layer laid over the picture. A shape that paints only its fill, or only its stroke, looks the
// same drawn straight with that paint's opacity multiplied by the element's, which needs no layer (the colours
// may differ by rounding, a step or two of 255). Pictures with many such shapes are drawn several times faster.
#include <string>

namespace zr {

// Rewrites, in the text of an SVG document, the `opacity` of each shape (rect, circle, ellipse, path, polygon,
// polyline) that paints exactly one of fill and stroke, takes no paint or style from elsewhere (its parents are
// only svg, g and a elements without paint, opacity-of-paint, style or class attributes) and has no filter,
// mask, clip path or markers, into its fill-opacity or stroke-opacity. A document with style sheets, entity
// declarations or `use` references is left alone, and so is any element this reading is not sure of.
// Returns whether the text changed.
bool FoldShapeOpacity(std::string* svg);

}  // namespace zr
