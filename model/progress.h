// What the train and answer loops tell as they go, for a front end to show as it likes.
#ifndef ARTMAP_MODEL_PROGRESS_H
#define ARTMAP_MODEL_PROGRESS_H

#include <cstddef>

namespace artmap_model {

// Told of work from any thread; shows nothing unless a front end overrides advance.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // Rows of work done and nodes committed since the last report.
    virtual void advance(std::size_t /*rows*/, long /*nodes*/) {}
};

}  // namespace artmap_model

#endif
