// CSV files as other programs write them: Windows line ends, quoted cells, a byte-order mark,
// and numbers too small for a float.
#include "tool_fixture.h"

namespace {

struct CsvForm {
    const char* name;
    std::string text;
    std::vector<std::string> options;                        // added to the train command
    std::vector<std::pair<std::string, std::string>> fields;  // expected in the output of train, then info
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CsvForm& c, std::ostream* out) { *out << c.name; }

class CsvForms : public ToolTest, public ::testing::WithParamInterface<CsvForm> {};

TEST_P(CsvForms, AreReadAsTheyAreMeant) {
    const CsvForm& c = GetParam();
    write("d.csv", c.text);
    std::vector<std::string> args = {"train", "d.csv", "-o", "m.model", "--model", "fuzzy"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolResult trained = run(args);
    ASSERT_EQ(trained.status, 0) << trained.err;
    const ToolResult info = run({"info", "m.model"});
    ASSERT_EQ(info.status, 0) << info.err;
    for (const auto& [name, value] : c.fields) EXPECT_EQ(fieldOf(trained.out + info.out, name), value) << name;
}

const CsvForm kCsvForms[] = {
    {"crlf_lines",
     "x,y,label\r\n0.1,0.2,a\r\n0.8,0.9,b\r\n",
     {},
     {{"Rows", "2"}, {"Label 0", "a"}, {"Label 1", "b"}, {"Feature 2 range", "0.2 to 0.9"}}},
    {"quoted_cells",
     "\"x\",\"y\",\"label\"\r\n\"0.1\", 0.2 ,\"a, b\"\r\n0.8,\" 0.9 \",\"say \"\"hi\"\"\" \r\n",
     {},
     {{"Rows", "2"}, {"Label 0", "a, b"}, {"Label 1", "say \"hi\""}, {"Feature 1 range", "0.1 to 0.8"}}},
    {"byte_order_mark_before_data",
     "\xEF\xBB\xBF" "0.1,0.2,a\n0.8,0.9,b\n",
     {},
     {{"Rows", "2"}, {"Feature 1 range", "0.1 to 0.8"}}},
    {"byte_order_mark_before_header",
     "\xEF\xBB\xBFkind,x\nlow,0.1\nhigh,0.9\n",
     {"--label", "kind"},
     {{"Rows", "2"}, {"Label 0", "high"}, {"Label 1", "low"}, {"Feature 1 range", "0.1 to 0.9"}}},
    {"numbers_below_the_float_range",
     "x,y,label\n1e-50,0.5,a\n1e-300,0.9,b\n0.5,0.7,b\n",
     {},
     {{"Rows", "3"}, {"Feature 1 range", "1e-300 to 0.5"}}},
};
INSTANTIATE_TEST_SUITE_P(Files, CsvForms, ::testing::ValuesIn(kCsvForms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
