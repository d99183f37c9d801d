// The message of the MsgException an action throws.
#ifndef ARTMAP_TEST_MESSAGE_OF_H
#define ARTMAP_TEST_MESSAGE_OF_H

#include <artmap.h>

#include <string>

// The thrown message, or "(nothing thrown)" so that a comparison shows the miss.
template <class Action>
std::string messageOf(Action&& action) {
    try {
        action();
    } catch (const MsgException& e) {
        return e.msg;
    }
    return "(nothing thrown)";
}

#endif  // ARTMAP_TEST_MESSAGE_OF_H
