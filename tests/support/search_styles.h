// The two search styles, for the tests of what both must do alike: mates, tablebases, several
// lines, Chess960 and threads. A test over both runs once per style, its name ending in the
// style's name (/Classic, /Modern).
#pragma once

#include <string>

#include "board/position.h"

inline constexpr int SEARCH_STYLES[] = {STYLE_CLASSIC, STYLE_MODERN};

// The value of the option "Search" that selects the style.
inline std::string style_name(int style) { return style == STYLE_MODERN ? "Modern" : "Classic"; }

// The line that selects the style through the protocol, as an interface sends it.
inline std::string style_option_line(int style, bool uci) {
    return uci ? "setoption name Search value " + style_name(style) : "option Search=" + style_name(style);
}

// A depth of the classic search as the modern style needs it for the same answers: it prunes
// and reduces so much more that each of its iterations costs far fewer nodes.
constexpr int MODERN_EXTRA_DEPTH = 4;
inline int style_depth(int style, int depth) { return style == STYLE_MODERN ? depth + MODERN_EXTRA_DEPTH : depth; }

// The name suffix of a test over both styles (INSTANTIATE_TEST_SUITE_P's last argument).
struct StyleSuffix {
    template <class ParamInfo>
    std::string operator()(const ParamInfo& info) const {
        return style_name(info.param);
    }
};
