// The setups of the tests of what every search must do alike (mates, tablebases, several lines,
// Chess960 and threads): the two search styles with the hand-written evaluation, and the Modern
// search with the network. A test over them runs once per setup, its name ending in the setup's
// name (/Classic, /Modern, /Network).
#pragma once

#include <string>

#include "board/position.h"

// A setup is a search style, or this: the Modern search with the network.
inline constexpr int SETUP_NETWORK = 2;
inline constexpr int SEARCH_SETUPS[] = {STYLE_CLASSIC, STYLE_MODERN, SETUP_NETWORK};

inline int setup_style(int setup) { return setup == SETUP_NETWORK ? STYLE_MODERN : setup; }
inline int setup_evaluation(int setup) { return setup == SETUP_NETWORK ? EVALUATION_NETWORK : EVALUATION_CLASSIC; }

// The value of the option "Search" that selects the style.
inline std::string style_name(int style) { return style == STYLE_MODERN ? "Modern" : "Classic"; }
inline std::string setup_name(int setup) { return setup == SETUP_NETWORK ? "Network" : style_name(setup); }

// The lines that select the setup through the protocol, as an interface sends them: the style,
// and for the network the evaluation on a second line of the text.
inline std::string style_option_line(int setup, bool uci) {
    const std::string style = style_name(setup_style(setup));
    std::string lines = uci ? "setoption name Search value " + style : "option Search=" + style;
    if (setup_evaluation(setup) == EVALUATION_NETWORK)
        lines += uci ? "\nsetoption name Evaluation value Network" : "\noption Evaluation=Network";
    return lines;
}

// A depth of the classic search as the modern style needs it for the same answers: it prunes
// and reduces so much more that each of its iterations costs far fewer nodes.
constexpr int MODERN_EXTRA_DEPTH = 4;
inline int style_depth(int setup, int depth) {
    return setup_style(setup) == STYLE_MODERN ? depth + MODERN_EXTRA_DEPTH : depth;
}

// The name suffix of a test over the setups (INSTANTIATE_TEST_SUITE_P's last argument).
struct StyleSuffix {
    template <class ParamInfo>
    std::string operator()(const ParamInfo& info) const {
        return setup_name(info.param);
    }
};
