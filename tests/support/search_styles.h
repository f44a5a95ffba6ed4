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

// The name suffix of a test over both styles (INSTANTIATE_TEST_SUITE_P's last argument).
struct StyleSuffix {
    template <class ParamInfo>
    std::string operator()(const ParamInfo& info) const {
        return style_name(info.param);
    }
};
