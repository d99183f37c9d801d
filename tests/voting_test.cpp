// The voting rule of several networks: majority with summed outputs, and mean
// normalised outputs, with the library's one-sided ties.
#include <model/voting.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using artmap_model::Ballot;
using artmap_model::kNoAnswer;
using artmap_model::Rule;

struct Case {
    const char* what;
    Rule rule;
    int voters;
    std::vector<float> outputs;  // voters x 3 classes
    // One entry per voter, -1 where that voter has no answer. decide() gets bare pointers, so a
    // row must hold 3 * voters outputs and exactly voters answers, or it would read past the
    // vectors.
    std::vector<int> answers;
    int expected;
};

constexpr float kJustAbove = 1.0f + 1.2e-7f;  // the next float above 1: beyond the tolerance

TEST(Voting, DecidesByRule) {
    const Case cases[] = {
        {"one voter: its own answer", Rule::hard, 1, {0.2f, 0.5f, 0.3f}, {1}, 1},
        {"one voter without an answer", Rule::soft, 1, {1, 1, 1}, {-1}, kNoAnswer},
        {"majority", Rule::hard, 3, {1, 0, 0, 0, 1, 0, 0, 1, 0}, {0, 1, 1}, 1},
        {"equal votes: larger summed output", Rule::hard, 2, {0.6f, 0.4f, 0, 0.3f, 0.7f, 0}, {0, 1}, 1},
        {"equal votes and sums: no answer", Rule::hard, 2, {0.5f, 0.5f, 0, 0.5f, 0.5f, 0}, {0, 1}, kNoAnswer},
        {"no voter answers", Rule::hard, 2, {1, 1, 1, 1, 1, 1}, {-1, -1}, kNoAnswer},
        {"a non-voter's outputs still count in the sums", Rule::hard, 3,
         {0.9f, 0.1f, 0, 0.1f, 0.9f, 0, 0.0f, 1.0f, 1.0f}, {0, 1, -1}, 1},
        {"a strictly larger later sum leads", Rule::hard, 2, {1, 0, 0, 0, kJustAbove, 0}, {0, 1}, 1},
        {"soft: largest mean", Rule::soft, 2, {0.6f, 0.4f, 0, 0.1f, 0.9f, 0}, {0, 1}, 1},
        {"soft: normalised before averaging", Rule::soft, 2, {8, 2, 0, 0.3f, 0.7f, 0}, {0, 1}, 0},
        {"soft: equal means, no answer", Rule::soft, 2, {1, 1, 1, 1, 1, 1}, {-1, -1}, kNoAnswer},
    };
    for (const Case& c : cases) {
        Ballot ballot(c.rule, c.voters, 3);
        // In the non-voter row the votes are 1 to 1 and the first two voters sum to 1.0 for both
        // classes. The third voter's outputs lift class 1 to 2.0 and decide the case.
        EXPECT_EQ(ballot.decide(c.outputs.data(), c.answers.data()), c.expected) << c.what;
    }
}

TEST(Voting, MeanNormalisedIsUniformForAnUnusableVoter) {
    Ballot ballot(Rule::soft, 2, 2);
    const float outputs[] = {0.0f, 0.0f, 3.0f, 1.0f};
    double mean[2];
    ballot.meanNormalised(outputs, mean);
    // Voter 0 has only zeros, so there is no sum to divide by and it counts as 0.5 per class.
    // Voter 1 gives 3/4 and 1/4, so the means are 0.625 and 0.375.
    EXPECT_DOUBLE_EQ(mean[0], (0.5 + 0.75) / 2);
    EXPECT_DOUBLE_EQ(mean[1], (0.5 + 0.25) / 2);
}

TEST(Voting, ParsesItsTwoNames) {
    // Starts as the other rule, so the check below passes only if parseRule really writes its
    // result.
    Rule rule = Rule::soft;
    EXPECT_TRUE(artmap_model::parseRule("hard", rule));
    EXPECT_EQ(rule, Rule::hard);
    // Names are matched with their case, so a capital letter is refused.
    EXPECT_FALSE(artmap_model::parseRule("Hard", rule));
    EXPECT_STREQ(artmap_model::ruleName(Rule::soft), "soft");
}

}  // namespace
