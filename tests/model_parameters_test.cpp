// The model layer's parameter table agrees with the library without building a network: its
// defaults are a new network's, its normalised values are what setParam stores and a model
// file holds, and its refusal of a model is the library's.
#include <model/parameters.h>

#include <gtest/gtest.h>

#include <string>

#include "message_of.h"

namespace {

using artmap_model::kModelParameter;
using artmap_model::kNumericParameters;
using artmap_model::modelParams;
using artmap_model::normalisedValue;

// Each table entry carries a pointer to the getter of its parameter, so the loop compares every
// numeric default with what a new network reports.
TEST(ModelParameters, DefaultsAreThoseOfANewNetwork) {
    const artmap network(3, 2);
    EXPECT_EQ(kModelParameter.defaultValue, std::string(artmap::modelName(network.getNetworkType())));
    for (const auto& parameter : kNumericParameters)
        EXPECT_EQ(parameter.defaultValue, (network.*parameter.get)()) << parameter.name;
}

// Each text goes through setParam, and the value then listed by modelParams must equal
// normalisedValue's answer. The cases vary letter case, trailing zeros, leading space, text after
// the number, and a value below the smallest normal float.
TEST(ModelParameters, NormalisedValuesAreWhatSetParamStores) {
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {{"RhoBar", "0.50"},  {"rhobar", "0.5"},   {"RhoBarTest", " 1e-1"}, {"Alpha", "0.1000"},
                          {"Beta", "1"},       {"Eps", "-0.001"},   {"P", "2.5 left over"},  {"Alpha", "3e-45"},
                          {"Model", "FUZZY"},  {"model", "distrib"}, {"Model", "Default"},    {"Model", "ic"}};
    for (const Case& c : cases) {
        artmap network(2, 2);
        network.setParam(c.name, c.text);
        std::string stored;
        // The names given may differ in case from the listed keys, as in rhobar, so the key is
        // found with namesMatch.
        for (const auto& [key, value] : modelParams(network))
            if (namesMatch(key, c.name)) stored = value;
        EXPECT_EQ(normalisedValue(c.name, c.text), stored) << c.name << " " << c.text;
    }
}

// A model name must match without extra characters, so a trailing space spoils it, while a number
// may have text after it, as "2.5 left over" above shows. Gamma is not a parameter name at all.
TEST(ModelParameters, NothingForWhatSetParamCannotRead) {
    for (const auto& [name, text] : {std::pair{"Model", "fuzy"}, {"Model", ""}, {"Model", "fuzzy "},
                                     {"Alpha", "abc"}, {"Alpha", ""}, {"Gamma", "1"}})
        EXPECT_EQ(normalisedValue(name, text), std::nullopt) << name << " " << text;
}

TEST(ModelParameters, AnUnknownModelIsOneThatSetParamRefusesAndTheMessageNamesTheModels) {
    for (const std::string text : {"fuzy", "", "fuzzy "}) {
        EXPECT_FALSE(artmap_model::modelNamed(text).has_value()) << text;
        EXPECT_NE(messageOf([&] { artmap(1, 1).setParam("Model", text); }), "") << text;
    }
    // The message quotes the rejected text as given and lists the model names in lower case.
    EXPECT_EQ(artmap_model::unknownModel("fuzzzy"), "model must be one of fuzzy, default, ic, distrib (got 'fuzzzy')");
}

}  // namespace
