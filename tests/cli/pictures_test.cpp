// The pictures that plot draws: title, axes in the data's units, legend, node boxes, SVG and PNG.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "picture.h"
#include "tool_fixture.h"
#include "xml_document.h"

namespace {

// ARTMAP_TEST_DATA_DIR is a string macro that must be defined when this file is compiled.
std::string testData(const std::string& name) { return std::string(ARTMAP_TEST_DATA_DIR) + "/" + name; }

// The iris file without its first two columns: petal length, petal width and species.
std::string petalsCsv() {
    std::string csv;
    // The inner find gives the first comma and the outer one the second, so
    // "5.1,3.5,1.4,0.2,setosa" becomes "1.4,0.2,setosa". The header loses its first two names in
    // the same way. With fewer than two commas the outer find gives npos, npos + 1 wraps to 0 and
    // the line is kept whole.
    for (const std::string& line : linesOf(readFile(irisPath())))
        csv += line.substr(line.find(',', line.find(',') + 1) + 1) + "\n";
    return csv;
}

// The text of every <text> element of the class, in document order.
std::vector<std::string> textsOf(const XmlDocument& svg, const std::string& cls) {
    std::vector<std::string> texts;
    for (const XmlElement& text : svg.all("text", cls)) texts.push_back(text.text);
    return texts;
}

// The whole text of each legend label: its own text, or that of the tspans of its lines.
std::vector<std::string> legendLabels(const XmlDocument& svg) {
    std::vector<std::string> labels;
    bool inLabel = false;
    for (const XmlElement& element : svg.elements) {
        if (element.name == "tspan" && inLabel) {
            labels.back() += element.text;
            continue;
        }
        inLabel = element.name == "text" && element.attribute("class") == "legend-label";
        if (inLabel) labels.push_back(element.text);
    }
    return labels;
}

// Each test starts with its own petals.csv, trains a model with train(), which by default writes
// m.model, and then plots that model. info() and committedNodes() ask the tool itself about the
// model, so the tests compare the picture with what other commands report.
class Pictures : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        write("petals.csv", petalsCsv());
    }

    // The options are taken by value, so putting the fixed arguments in front changes only this
    // copy. A failed ASSERT leaves this helper but not the test that called it.
    void train(const std::string& data, std::vector<std::string> options, const std::string& model = "m.model") {
        options.insert(options.begin(), {"train", data, "-o", model, "-q"});
        const ToolResult trained = run(options);
        ASSERT_EQ(trained.status, 0) << trained.err;
    }

    // Runs plot MODEL DATA -o picture with the options, and parses the picture as XML.
    XmlDocument plotSvg(const std::string& model, const std::string& data, std::vector<std::string> options = {},
                        const std::string& picture = "p.svg") {
        // A caller's options come last on the command line, after the picture's name.
        options.insert(options.begin(), {"plot", model, data, "-o", picture});
        const ToolResult plotted = run(options);
        // The checks here are EXPECT because a fatal ASSERT cannot be used in a function that
        // returns a value. After a failed plot the test therefore goes on with whatever could be
        // parsed.
        EXPECT_EQ(plotted.status, 0) << plotted.err;
        XmlDocument svg = parseXml(read(picture));
        EXPECT_EQ(svg.error, "");
        return svg;
    }

    std::string info(const std::string& model, const std::string& field) {
        return fieldOf(run({"info", model}).out, field);
    }
    // Summed over the voters: info shows "20 (4, 7, 9)" for three.
    int committedNodes() { return std::stoi(info("m.model", "Committed nodes")); }
};

TEST_F(Pictures, SvgIsWellFormedAndNamesEveryLabelAndBothFeatures) {
    struct Case {
        const char* name;
        std::string csv;
        std::vector<std::string> trainOptions;
        std::vector<std::string> labels;
        std::string x;
        std::string y;
    };
    const std::string petals = petalsCsv();
    const Case cases[] = {
        {"header", petals, {}, {"setosa", "versicolor", "virginica"}, "petal_length", "petal_width"},
        {"no header", petals.substr(petals.find('\n') + 1), {"--no-header"}, {"setosa", "versicolor", "virginica"},
         "feature 1", "feature 2"},
        // Markup characters in names, and a byte that is no UTF-8, which the picture shows as U+FFFD;
        // the legend lists the classes in their sorted order.
        {"awkward names",
         "a<b,c&d,kind\n0.1,0.2,x<y\n0.9,0.8,it's & more\n0.5,0.1,caf\xc3\xa9\n0.3,0.9,bad\xff\n",
         {},
         {"bad\xef\xbf\xbd", "caf\xc3\xa9", "it's & more", "x<y"},
         "a<b",
         "c&d"},
        // Long labels widen the legend, and beyond its widest wrap onto more lines, at a space
        // or else within a word; the SVG holds each whole.
        {"long labels",
         "x,y,kind\n0.1,0.2,category number 1 of a long descriptive label\n0.9,0.8,category number 2 of a long "
         "descriptive label that goes on well past the widest legend\n0.2,0.9," +
             std::string(80, 'w') + "\n",
         {},
         {"category number 1 of a long descriptive label",
          "category number 2 of a long descriptive label that goes on well past the widest legend", std::string(80, 'w')},
         "x",
         "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("d.csv", c.csv);
        train("d.csv", c.trainOptions);
        const XmlDocument svg = plotSvg("m.model", "d.csv", c.trainOptions);
        std::vector<std::string> legend = legendLabels(svg);
        ASSERT_GE(legend.size(), c.labels.size());
        legend.resize(c.labels.size());
        EXPECT_EQ(legend, c.labels);
        EXPECT_EQ(textsOf(svg, "axis-name x"), std::vector<std::string>{c.x});
        EXPECT_EQ(textsOf(svg, "axis-name y"), std::vector<std::string>{c.y});
    }
}

// A model of chosen columns names its axes after them: from the header of the plotted data, or
// from the training data's header when the plotted data has none.
TEST_F(Pictures, AxesNameTheChosenColumns) {
    write("d.csv", "a,b,c,kind\n0.1,5,0.2,x\n0.9,7,0.8,y\n0.5,6,0.1,x\n");
    // The bare file holds just the two chosen features and the label, in the order a, c. With no
    // header to read, the names can come only from the model.
    write("bare.csv", "0.1,0.2,x\n0.9,0.8,y\n");
    train("d.csv", {"--features", "c,a"});
    for (const auto& [data, options] : {std::pair<std::string, std::vector<std::string>>{"d.csv", {}},
                                        {"bare.csv", {"--no-header"}}}) {
        SCOPED_TRACE(data);
        const XmlDocument svg = plotSvg("m.model", data, options);
        // The option lists c before a, but the axes follow the order of the columns in the
        // training data: a is x and c is y.
        EXPECT_EQ(textsOf(svg, "axis-name x"), std::vector<std::string>{"a"});
        EXPECT_EQ(textsOf(svg, "axis-name y"), std::vector<std::string>{"c"});
    }
}

TEST_F(Pictures, TitleNamesDataModelVigilanceNodesAndAccuracy) {
    // This file has the same two features as petals.csv but no class column, so there are no true
    // labels to measure accuracy against.
    write("unlabelled.csv", "petal_length,petal_width\n1.4,0.2\n5.1,1.9\n");
    struct Case {
        std::string data;
        std::vector<std::string> trainOptions;
        std::vector<std::string> parts;  // besides the nodes and the accuracy, which the tool's other commands give
    };
    // The comma in "vigilance 0," is part of the match: without it, a title with "vigilance 0.5"
    // would pass too.
    const Case cases[] = {
        {"petals.csv", {"--model", "ic", "--rhobar", "0.5"}, {"petals.csv: ic", "vigilance 0.5"}},
        {"petals.csv", {"--model", "fuzzy", "--voters", "3"}, {"petals.csv: fuzzy", "3 voters", "vigilance 0,"}},
        {"unlabelled.csv", {"--model", "distrib"}, {"unlabelled.csv: distrib", "vigilance 0,"}},
    };
    for (const Case& c : cases) {
        // Index 1 is the model's name, so the options of each case must begin with --model and its
        // value.
        SCOPED_TRACE(c.data + " " + c.trainOptions[1]);
        train("petals.csv", c.trainOptions);
        const XmlDocument svg = plotSvg("m.model", c.data, {"--size", "600"});
        const std::vector<std::string> titles = textsOf(svg, "title");
        ASSERT_EQ(titles.size(), 1u);
        const std::string& title = titles[0];
        std::vector<std::string> parts = c.parts;
        parts.push_back(std::to_string(committedNodes()) + " nodes");
        // The title must show accuracy exactly as the test command prints it. An empty field means
        // that the command gave none; then the title must not mention accuracy and the legend must
        // explain the rows without a label.
        const std::string accuracy = fieldOf(run({"test", "m.model", c.data}).out, "Accuracy");
        if (!accuracy.empty()) parts.push_back("accuracy " + accuracy);
        for (const std::string& part : parts) EXPECT_NE(title.find(part), std::string::npos) << part << " in " << title;
        const std::vector<std::string> legend = textsOf(svg, "legend-label");
        const bool unlabelledEntry = std::find(legend.begin(), legend.end(), "row without a label") != legend.end();
        EXPECT_EQ(title.find("accuracy") == std::string::npos, accuracy.empty()) << title;
        EXPECT_EQ(unlabelledEntry, accuracy.empty());
    }
}

// A revenue axis from 1e9 to 3.7e9, whose ticks written in full would run together.
const char* const kLargeCsv = "revenue,score,kind\n1000000000,0,a\n3700000000,1,b\n2200000000,0.4,a\n";

TEST_F(Pictures, TickLabelsAreInTheDataUnits) {
    write("wide.csv", "load,speed,kind\n120,-3,a\n480,-1.5,b\n300,-2.2,a\n");
    write("large.csv", kLargeCsv);
    for (const std::string data : {"petals.csv", "wide.csv", "large.csv"}) {
        SCOPED_TRACE(data);
        train(data, {"--model", "fuzzy"});
        const XmlDocument svg = plotSvg("m.model", data);
        const std::vector<XmlElement> maps = svg.all("image", "map");
        ASSERT_EQ(maps.size(), 1u);
        const XmlElement& map = maps[0];
        for (const int feature : {1, 2}) {
            SCOPED_TRACE(feature);
            double low = 0;
            double high = 0;
            ASSERT_EQ(std::sscanf(info("m.model", "Feature " + std::to_string(feature) + " range").c_str(), "%lf to %lf",
                                  &low, &high),
                      2);
            // The map spans the training range and a margin of 4% of it at either end.
            const double margin = 0.04 * (high - low);
            low -= margin;
            high += margin;
            const std::vector<XmlElement> ticks = svg.all("text", feature == 1 ? "tick x" : "tick y");
            ASSERT_GE(ticks.size(), 3u);
            // The place of a value along the axis, in pixels: x grows rightwards, y upwards.
            const double length = map.number(feature == 1 ? "width" : "height");
            auto place = [&](const XmlElement& tick) {
                return feature == 1 ? tick.number("x") - map.number("x") : -tick.number("y");
            };
            const double first = std::stod(ticks[0].text);
            for (const XmlElement& tick : ticks) {
                const double value = std::stod(tick.text);
                EXPECT_GE(value, low - 1e-9) << tick.text;
                EXPECT_LE(value, high + 1e-9) << tick.text;
                EXPECT_NEAR(place(tick) - place(ticks[0]), (value - first) / (high - low) * length, 0.02) << tick.text;
            }
            if (feature == 1) {  // the x ticks are centred on their places
                EXPECT_NEAR(place(ticks[0]), (first - low) / (high - low) * length, 0.02);
            }
        }
    }
}

// However small the map, the x tick labels keep apart: fewer of them, in their shortest form. A
// character of DejaVu Sans at the tick size is at most 0.64 of its em (digits; "." and "e" are
// narrower), so labels that far apart cannot overlap.
TEST_F(Pictures, TickLabelsNeverOverlap) {
    write("large.csv", kLargeCsv);
    train("large.csv", {"--model", "fuzzy"});
    for (const char* size : {"100", "160", "400"}) {
        SCOPED_TRACE(size);
        const XmlDocument svg = plotSvg("m.model", "large.csv", {"--size", size});
        const std::vector<XmlElement> ticks = svg.all("text", "tick x");
        ASSERT_GE(ticks.size(), 2u);
        for (std::size_t n = 1; n < ticks.size(); ++n) {
            const double widest = 0.64 * 11 * double(ticks[n].text.size() + ticks[n - 1].text.size()) / 2;
            EXPECT_GE(ticks[n].number("x") - ticks[n - 1].number("x"), widest)
                << ticks[n - 1].text << " and " << ticks[n].text;
        }
        EXPECT_EQ(ticks[0].text, "1e9");
    }
}

// The map reaches a margin beyond the training range, so the points at its ends are whole.
TEST_F(Pictures, PointsAtTheEdgesOfTheRangeAreWhole) {
    train("petals.csv", {"--model", "fuzzy"});
    const XmlDocument svg = plotSvg("m.model", "petals.csv", {"--size", "64"});
    const XmlElement map = svg.all("image", "map")[0];
    const std::vector<XmlElement> points = svg.all("circle", "point");
    ASSERT_EQ(points.size(), 150u);
    double left = 1e9;
    double right = -1e9;
    for (const XmlElement& point : points) {
        const double r = point.number("r") + 0.5;  // the edge's outer half
        left = std::min(left, point.number("cx") - r);
        right = std::max(right, point.number("cx") + r);
        EXPECT_GE(point.number("cy") - r, map.number("y"));
        EXPECT_LE(point.number("cy") + r, map.number("y") + map.number("height"));
    }
    EXPECT_GE(left, map.number("x"));
    EXPECT_LE(right, map.number("x") + map.number("width"));
    EXPECT_LT(left, map.number("x") + 4);  // the extremes come close to the edges
    EXPECT_GT(right, map.number("x") + map.number("width") - 4);
}

// More rows than --points (2000 by default) are drawn as a sample stratified by class, partly
// transparent; fewer are all drawn.
TEST_F(Pictures, ManyRowsDrawAStratifiedSampleOfPoints) {
    std::string csv = "x,y,kind\n";
    for (int n = 0; n < 3000; ++n)  // two rows of class a for every row of class b
        csv += std::to_string((n * 37 % 3000) / 3000.0) + "," + std::to_string((n * 91 % 3000) / 3000.0) + "," +
               (n % 3 == 2 ? "b" : "a") + "\n";
    write("many.csv", csv);
    train("many.csv", {"--model", "fuzzy"});
    struct Case {
        std::vector<std::string> options;
        std::size_t a;
        std::size_t b;
        std::string saved;
    };
    for (const Case& c : {Case{{}, 1333, 667, "2000 of 3000 points"}, Case{{"--points", "31"}, 21, 10, "31 of 3000 points"},
                          Case{{"--points", "5000"}, 2000, 1000, "3000 points"}}) {
        std::vector<std::string> args = {"plot", "m.model", "many.csv", "-o", "p.svg", "--size", "64"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolResult plotted = run(args);
        ASSERT_EQ(plotted.status, 0) << plotted.err;
        EXPECT_NE(plotted.out.find(c.saved + ")"), std::string::npos) << plotted.out;
        const XmlDocument svg = parseXml(read("p.svg"));
        std::map<std::string, std::size_t> perFill;
        for (const XmlElement& point : svg.all("circle", "point")) ++perFill[point.attribute("fill")];
        ASSERT_EQ(perFill.size(), 2u) << c.saved;
        std::vector<std::size_t> counts;
        for (const auto& entry : perFill) counts.push_back(entry.second);
        std::sort(counts.begin(), counts.end());
        EXPECT_EQ(counts, (std::vector<std::size_t>{c.b, c.a})) << c.saved;
        const std::vector<XmlElement> groups = svg.all("g", "points");
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].attribute("fill-opacity"), "0.7");
    }
}

TEST_F(Pictures, BoxesDrawOneRectPerCommittedNode) {
    struct Case {
        std::vector<std::string> trainOptions;
        bool boxesHoldTheirPoints;  // fast-learning fuzzy nodes grow to hold every row they learned
    };
    const Case cases[] = {
        {{"--model", "fuzzy"}, true},
        {{"--model", "fuzzy", "--rhobar", "0.9"}, true},
        {{"--model", "fuzzy", "--voters", "3", "--shuffle", "5"}, true},
        {{"--model", "default"}, false},
        {{"--model", "distrib"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trainOptions.back());
        train("petals.csv", c.trainOptions);
        // Without --boxes the picture must hold no node rectangles at all.
        EXPECT_TRUE(plotSvg("m.model", "petals.csv").all("rect", "node").empty());
        const XmlDocument svg = plotSvg("m.model", "petals.csv", {"--boxes"});
        const std::vector<XmlElement> boxes = svg.all("rect", "node");
        // With several voters the boxes of all of them are drawn, since committedNodes() reads the
        // leading total: "20 (4, 7, 9)" gives 20.
        EXPECT_EQ(static_cast<int>(boxes.size()), committedNodes());
        if (!c.boxesHoldTheirPoints) continue;
        for (const XmlElement& point : svg.all("circle", "point")) {
            const double x = point.number("cx");
            const double y = point.number("cy");
            // A box counts only if its outline has the point's fill colour, so a point inside
            // another class's box alone is not held. The edges allow 0.02 pixels: a box at x 100
            // with width 40 holds a point at 140.01 but not one at 140.03.
            const bool held = std::any_of(boxes.begin(), boxes.end(), [&](const XmlElement& box) {
                return box.attribute("stroke") == point.attribute("fill") && x >= box.number("x") - 0.02 &&
                       x <= box.number("x") + box.number("width") + 0.02 && y >= box.number("y") - 0.02 &&
                       y <= box.number("y") + box.number("height") + 0.02;
            });
            EXPECT_TRUE(held) << "point at " << x << ", " << y;
        }
    }
}

TEST_F(Pictures, LegendSaysNoAnswerWhenTheMapHasIt) {
    // At test vigilance 0 every node matches, so every pixel has an answer; at 0.9 pixels far from
    // every box get none.
    for (const auto& [vigilance, noAnswer] : {std::pair{"0", false}, std::pair{"0.9", true}}) {
        SCOPED_TRACE(vigilance);
        // The test vigilance is given only when training, so plot has to take it from the saved
        // model.
        train("petals.csv", {"--model", "fuzzy", "--rhobar-test", vigilance});
        const std::vector<std::string> legend = textsOf(plotSvg("m.model", "petals.csv"), "legend-label");
        EXPECT_EQ(std::find(legend.begin(), legend.end(), "no answer") != legend.end(), noAnswer);
    }
}

TEST_F(Pictures, ClassesBeyondTenRepeatTheHuesWithAnotherMarker) {
    std::string csv = "x,y,kind\n";
    std::vector<std::string> labels;
    for (int k = 0; k < 12; ++k) {
        // The labels run from c100 to c111. Equal lengths make their sorted order the same as
        // their numeric order, whereas c10 would sort before c2.
        labels.push_back("c" + std::to_string(100 + k));
        // One row per class, with x from 0.05 to 0.875 and y from 0.1 to 0.87, so the values stay
        // within 0 to 1 although --no-scale is given.
        csv += std::to_string(0.05 + 0.075 * k) + "," + std::to_string(0.1 + 0.07 * k) + "," + labels.back() + "\n";
    }
    write("many.csv", csv);
    train("many.csv", {"--model", "fuzzy", "--no-scale"});
    const XmlDocument svg = plotSvg("m.model", "many.csv");

    // Points are gathered by class attribute, not by element name, because their shape varies. The
    // checks below take point k to be row k, so they rely on points being drawn in row order. The
    // pointers refer into svg, which must outlive them.
    std::vector<const XmlElement*> points;
    for (const XmlElement& element : svg.elements)
        if (element.attribute("class") == "point") points.push_back(&element);
    ASSERT_EQ(points.size(), 12u);
    std::set<std::string> hues;
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(points[k]->name, "circle") << k;
        hues.insert(points[k]->attribute("fill"));
    }
    // Ten entries in the set mean that no two of the first ten classes share a colour.
    EXPECT_EQ(hues.size(), 10u);
    for (int k = 10; k < 12; ++k) {
        EXPECT_EQ(points[k]->name, "rect") << k;
        // Class 10 takes the colour of class 0 and class 11 that of class 1, so only the square
        // marker tells them apart.
        EXPECT_EQ(points[k]->attribute("fill"), points[k - 10]->attribute("fill")) << k;
    }

    // A legend taller than the map makes the picture taller, in both formats.
    const std::vector<XmlElement> legend = svg.all("text", "legend-label");
    ASSERT_GE(legend.size(), 12u);
    const double height = svg.all("svg")[0].number("height");
    // Each entry must start above the bottom edge, or the legend would be cut off.
    for (const XmlElement& entry : legend) EXPECT_LT(entry.number("y"), height) << entry.text;
    ASSERT_EQ(run({"plot", "m.model", "many.csv", "-o", "p.png"}).status, 0);
    const Picture png = readPng(path("p.png"));
    EXPECT_EQ(png.height, height);
    EXPECT_EQ(png.width, svg.all("svg")[0].number("width"));
}

TEST_F(Pictures, PngOfAKnownModelKeepsTheMapAndAddsTitleAndLegend) {
    // The model comes from the test data and is not trained here, so a change in training cannot
    // alter the map that is compared with the stored picture.
    const ToolResult plotted =
        run({"plot", testData("petals-fuzzy.model"), "petals.csv", "-o", "p.png", "--size", "64"});
    ASSERT_EQ(plotted.status, 0) << plotted.err;
    const Picture figure = readPng(path("p.png"));
    // The map with 72 pixels of y axis to its left and 168 of legend to its right; 30 of title
    // above and 44 of x axis below.
    ASSERT_EQ(figure.width, 72 + 64 + 168);
    // The whole figure is 304 x 138 pixels. These fatal checks also protect the pixel lookups
    // below, which have no bounds check of their own.
    ASSERT_EQ(figure.height, 30 + 64 + 44);

    // The map with its points, as the tool drew it before it drew titles, axes or legends.
    const Picture before = readPng(testData("petals-fuzzy-64.png"));
    const Picture map = mapOf(figure, 64);
    ASSERT_EQ(before.width, 64);
    // Differing pixels are counted so that a mismatch gives one failure with its extent, not up to
    // 4096 of them.
    long differing = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) differing += map.at(x, y) != before.at(x, y);
    EXPECT_EQ(differing, 0);

    EXPECT_GT(figure.inkIn(0, 0, figure.width, kMapTop), 0) << "no title";
    const int legendLeft = kMapLeft + 64;
    // The legend's area starts at x = 72 + 64 = 136, just right of the map.
    EXPECT_GT(figure.inkIn(legendLeft, kMapTop, figure.width, kMapTop + 64), 0) << "no legend";
    // Every colour that covers a tenth of the map (the three classes' regions, and the points'
    // edges) is in the legend too.
    std::map<Rgb, int> coverage;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) ++coverage[before.at(x, y)];
    int regions = 0;
    for (const auto& [colour, pixels] : coverage) {
        // Integer division makes the limit 409 of the 4096 pixels, so a colour with 408 is skipped
        // and one with 409 must have a swatch.
        if (pixels < 64 * 64 / 10) continue;
        ++regions;
        bool swatch = false;
        // The search goes down to the bottom of the figure, past the map's last row, and both
        // loops stop at the first match.
        for (int y = kMapTop; y < figure.height && !swatch; ++y)
            for (int x = legendLeft; x < figure.width && !swatch; ++x) swatch = figure.at(x, y) == colour;
        EXPECT_TRUE(swatch) << int(colour[0]) << "," << int(colour[1]) << "," << int(colour[2]);
    }
    // Without this check the test would pass with no colour examined, if none reached the limit.
    EXPECT_GE(regions, 3);
}

TEST_F(Pictures, FormatFollowsTheOptionOrElseTheFileName) {
    train("petals.csv", {"--model", "fuzzy"});
    struct Case {
        std::string picture;
        std::vector<std::string> options;
        bool svg;
    };
    const Case cases[] = {
        {"a.svg", {}, true},
        {"b.SVG", {}, true},
        {"c.png", {"-q"}, false},
        {"d.png", {"--format", "svg"}, true},
        {"e.svg", {"--format", "png"}, false},
        {"f", {"--format", "png"}, false},
        {"g.jpg", {"--format", "svg"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        std::vector<std::string> args = {"plot", "m.model", "petals.csv", "-o", c.picture, "--size", "32"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolResult plotted = run(args);
        ASSERT_EQ(plotted.status, 0) << plotted.err;
        const std::string bytes = read(c.picture);
        EXPECT_EQ(bytes.rfind(c.svg ? "<?xml" : "\x89PNG", 0), 0u);
    }
    EXPECT_EQ(run({"plot", "m.model", "petals.csv", "-o", "g.svg", "--format", "gif"}).status, 2);
    // A name of another format's ending is refused before anything is written, rather than given a PNG.
    for (const char* name : {"x.jpg", "x"}) {
        const ToolResult refused = run({"plot", "m.model", "petals.csv", "-o", name});
        EXPECT_EQ(refused.status, 2) << name;
        EXPECT_EQ(refused.err, std::string("artmap: -o ") + name +
                                   ": the picture is PNG or SVG, named by its ending .png or .svg; give --format png "
                                   "or --format svg for another name\n");
        EXPECT_FALSE(exists(name)) << name;
    }
}

}  // namespace
