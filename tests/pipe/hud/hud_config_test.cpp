// TARSINE_HUD parsing, pane layout, graphs and their points, the period and the help text.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pipe/hud/hud_context.h"

namespace {

// An overlay with no pipe context: only the sources that need none can be added.
struct parsed {
    hud_overlay hud{};
    explicit parsed(const char *text) { hud_parse_config(&hud, text); }
    // The overlay's panes are owned here: the next pointer is read before its pane is freed, and
    // copying a parsed would free the list twice.
    ~parsed() {
        for (hud_pane *p = hud.first_pane; p;) {
            hud_pane *n = p->next;
            hud_free_pane(p);
            p = n;
        }
    }
    std::vector<hud_pane *> panes() const {
        std::vector<hud_pane *> v;
        for (hud_pane *p = hud.first_pane; p; p = p->next) v.push_back(p);
        return v;
    }
};

struct rect {
    uint32_t l, t, r, b;
};

TEST(HudConfig, LayoutOfPanesInRowsAndColumns) {
    unsetenv("TARSINE_HUD_PERIOD");
    // A plain pane is 251 by 100. A comma puts the next one 42 below (110 to 152), a semicolon
    // starts a column 56 further right (261 to 317, or 410 to 466). Small sizes are raised, w50 to
    // 80 and h10 to 50. After a syntax error the panes made so far remain: fps;;cpu keeps one, a
    // leading comma none.
    struct {
        const char *text;
        std::vector<rect> panes;
    } cases[] = {
        {"fps", {{10, 10, 261, 110}}},
        {"cpu,fps;fps", {{10, 10, 261, 110}, {10, 152, 261, 252}, {317, 10, 568, 110}}},
        {".w50fps", {{10, 10, 90, 110}}},
        {".h10fps", {{10, 10, 261, 60}}},
        {".x100.y200.w300.h70fps", {{100, 200, 400, 270}}},
        {"foo,fps", {{10, 10, 261, 110}}},  // the empty pane stays open
        {"fps;;cpu", {{10, 10, 261, 110}}},
        {",fps", {}},
        {"fps,.w400cpu;fps", {{10, 10, 261, 110}, {10, 152, 410, 252}, {466, 10, 717, 110}}},
    };
    for (const auto &c : cases) {
        parsed p(c.text);
        const auto panes = p.panes();
        ASSERT_EQ(panes.size(), c.panes.size()) << c.text;
        for (size_t i = 0; i < panes.size(); ++i) {
            EXPECT_EQ(panes[i]->left, c.panes[i].l) << c.text << " pane " << i;
            EXPECT_EQ(panes[i]->top, c.panes[i].t) << c.text << " pane " << i;
            EXPECT_EQ(panes[i]->right, c.panes[i].r) << c.text << " pane " << i;
            EXPECT_EQ(panes[i]->bottom, c.panes[i].b) << c.text << " pane " << i;
        }
    }
}

TEST(HudConfig, PaneFieldsModifiersAndColours) {
    {
        parsed p("fps");
        hud_pane *pane = p.hud.first_pane;
        ASSERT_NE(pane, nullptr);
        // One point for every 2 pixels plus one: 251 / 2 + 1 = 126. The inner sizes leave out a
        // pixel at either side, 251 - 2 and 100 - 2.
        EXPECT_EQ(pane->ring_length, 126u);
        EXPECT_EQ(pane->inner_width, 249u);
        EXPECT_EQ(pane->inner_height, 98u);
        EXPECT_EQ(pane->max_value, 10u);
        EXPECT_EQ(pane->ceiling, UINT64_MAX);
        EXPECT_EQ(pane->period, 500000u);
        EXPECT_STREQ(pane->first_graph->name, "fps");
    }
    {
        parsed p(".c5.dfps");
        // A ceiling of 5 is raised to 10, the maximum a plain pane starts with.
        EXPECT_EQ(p.hud.first_pane->ceiling, 10u);
        EXPECT_TRUE(p.hud.first_pane->dynamic);
    }
    {
        parsed p("fps+cpu+fps+fps+fps+fps+fps+fps+fps");
        hud_pane *pane = p.hud.first_pane;
        ASSERT_EQ(pane->graph_count, 9u);
        // Seven colours, then the list starts again: graphs 8 and 9 are green and red like 1 and
        // 2.
        const float expect[9][3] = {{0, 1, 0}, {1, 0, 0},       {0, 1, 1},          {1, 0, 1}, {1, 1, 0},
                                    {0.5f, 0.5f, 1},  {0.5f, 0.5f, 0.5f}, {0, 1, 0}, {1, 0, 0}};
        int k = 0;
        for (hud_graph *g = pane->first_graph; g; g = g->next, ++k)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(g->color[c], expect[k][c]) << k;
        EXPECT_EQ(pane->max_value, 100u);  // the cpu graph starts its pane at 100
    }
    {
        parsed p("fps:200");
        EXPECT_EQ(p.hud.first_pane->max_value, 200u);
        // The number sets both fields: max_value moves with the data, initial_max stays as the
        // floor for a refit.
        EXPECT_EQ(p.hud.first_pane->initial_max, 200u);
    }
}

// Runs the parser in a child and matches its stderr.
void expect_messages(const char *text, const char *regex) {
    // _exit skips stdio cleanup, hence the fflush before it; the panes are left to the ending
    // process.
    EXPECT_EXIT(
        {
            hud_overlay hud{};
            hud_parse_config(&hud, text);
            fflush(stderr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), regex)
        << text;
}

TEST(HudConfigDeathTest, Messages) {
    // The number in brackets is the character code, 44 for a comma. The anchors ^ and $ make a
    // pattern fail on an additional message.
    expect_messages(",fps", "^tarsine_hud: syntax error: unexpected ',' \\(44\\) while parsing a string\n$");
    expect_messages("foo", "^tarsine_hud: unknown driver query 'foo'\n$");
    // A bad modifier does not end parsing: the text is then looked up as a name with its dot,
    // which gives the second message.
    expect_messages(".qfps", "^tarsine_hud: syntax error: unexpected 'q'\ntarsine_hud: unknown driver query '.qfps'\n$");
    // The character reported is the one after the value, not the x inside it.
    expect_messages("fps:12x,fps", "^tarsine_hud: syntax error: unexpected ',' \\(44\\) after ':'\n$");
    expect_messages("fps:10:20",
                    "^tarsine_hud: syntax error: unexpected ':'\ntarsine_hud: syntax error: unexpected ':' \\(58\\) "
                    "while parsing a string\n$");
    expect_messages("fps;;cpu", "^tarsine_hud: syntax error: unexpected ';' \\(59\\) while parsing a string\n$");
}

// Malformed values: each gives its message and none a fault (run under the sanitizers).
TEST(HudConfig, MalformedValuesAreContained) {
    const std::string long_name(4000, 'n');
    const std::string digits(40, '9');
    // The non-ASCII bytes are negative where char is signed, outside what the ctype functions
    // accept. Forty digits do not fit in 64 bits.
    const std::vector<std::string> texts = {
        long_name,
        "fps:" + digits,
        ".w" + digits + ".h" + digits + ".x" + digits + ".y" + digits + "fps," + "cpu;fps",
        ".c" + digits + "fps",
        "::",
        ";;",
        ".",
        "\xc3\xa9\xff,fps",
        "fps+",
        "cpu" + digits,
        "fps," + long_name + ":" + long_name,
    };
    for (const std::string &t : texts) {
        testing::internal::CaptureStderr();
        parsed p(t.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        for (hud_pane *pane : p.panes()) {
            // Leaves room for a left edge of 16384 plus a width of 16384.
            EXPECT_LE(pane->right, 2u * 16384u) << t.substr(0, 40);
            // Without a bound, a number typed in the text would decide the size of the ring.
            EXPECT_LE(pane->ring_length, 16385u);
        }
        if (t == long_name) {
            // Cut at 255 characters, the name then matches no source.
            EXPECT_EQ(err, "tarsine_hud: unknown driver query '" + std::string(255, 'n') + "'\n");
        }
    }
    parsed big((".w" + digits + ".h" + digits + "fps").c_str());
    ASSERT_NE(big.hud.first_pane, nullptr);
    EXPECT_EQ(big.hud.first_pane->right - big.hud.first_pane->left, 16384u);
}

TEST(HudConfig, PeriodIsLocaleFreeAndBounded) {
    struct {
        const char *text;
        uint64_t us;
    } cases[] = {
        {nullptr, 500000}, {"0", 0},         {"0.25", 250000}, {"2", 2000000}, {"nan", 500000},
        {"inf", 500000},   {"-1", 500000},   {"1e30", 500000}, {"abc", 500000}, {"0,5", 0},
        {"5000", 5000000000ull},
    };
    // Rejected input gives the default of half a second, while 0 is valid and stays 0. The text
    // 0,5 stops at the comma and yields 0; read under a comma locale it would give 500000.
    for (const auto &c : cases) EXPECT_EQ(hud_parse_period(c.text), c.us) << (c.text ? c.text : "(null)");
}

TEST(HudGraph, PointsWrapClampAndRefit) {
    hud_pane *pane = hud_new_pane(0, 0, 20, 100, 0, 50, true);  // ring of 11
    ASSERT_EQ(pane->ring_length, 11u);
    hud_add_fps_graph(pane);
    hud_graph *g = pane->first_graph;
    for (uint64_t v = 1; v <= 11; ++v) hud_push_value(g, v);
    EXPECT_EQ(g->point_count, 11u);
    EXPECT_EQ(pane->max_value, 11u);
    hud_push_value(g, 70);  // above the ceiling: drawn at 50, legend keeps 70
    EXPECT_EQ(g->current_value, 70u);
    // The ring was full, so the twelfth value wraps: 11 is repeated at position 0, 50 goes to
    // position 1, and 2 is next. Points are x, y pairs with x in steps of 2, so points[3] holds
    // the 50.
    EXPECT_EQ(g->next_pos, 2u);
    EXPECT_EQ(g->points[0], 0.0f);
    EXPECT_EQ(g->points[1], 11.0f);  // position 0 repeats the last value
    EXPECT_EQ(g->points[2], 2.0f);
    EXPECT_EQ(g->points[3], 50.0f);
    EXPECT_EQ(pane->max_value, 50u);
    hud_set_pane_max(pane, 100);
    // Negative because screen y grows downwards: the value 100 spans the 98 inner pixels.
    EXPECT_FLOAT_EQ(pane->y_scale, -98.0f / 100.0f);
    // The refit brings the maximum down to the highest visible value.
    for (int i = 0; i < 11; ++i) hud_push_value(g, 3);
    // Nine pushes fill positions 2 to 10 and two more wrap round, overwriting the 50 at position
    // 1.
    EXPECT_EQ(pane->max_value, 10u);  // never below the initial maximum
    hud_free_pane(pane);
}

TEST(HudConfigDeathTest, HelpGoesToStdout) {
    // Death tests match stderr, so stdout is sent there first. With no context and no readable CPU
    // statistics, the names listed are fps and cpu, whatever the machine.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            hud_set_cpu_stats_path("/nonexistent/stat");
            hud_print_help(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^Syntax: TARSINE_HUD=name1\\[\\+name2\\]\\[...\\]\\[:value1\\]\\[,nameI...\\]\\[;nameJ...\\]\n\n"
        "[^$]*  Example: TARSINE_HUD=\"cpu,fps;primitives-generated\"\n"
        "[^$]*  Available names:\n    fps\n    cpu\n\n$");
}

TEST(HudConfigDeathTest, HelpMakesNoOverlay) {
    // The exit code is 1 if an overlay was made. The variable is set in the child, so later tests
    // do not see it.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            setenv("TARSINE_HUD", "help", 1);
            hud_overlay *h = hud_overlay_create(nullptr, nullptr);
            _exit(h ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "Available names:");
}

}  // namespace
