#pragma once

#include <type_traits>

#include "vexa_chat/src/base/one_shot.h"
#include "vexa_ui/src/state/feature_bloc.h"

namespace vexa {

// Lets a dialog hand its long run to the window and close while the run goes on. Mixed into the
// dialog's bloc (made sequential):
//   class CleanupBloc : public HideableRun<FeatureBloc<CleanupData>> { using HideableRun::HideableRun; };
// The run's event calls finishRun when it ends, whether it succeeded or failed. The view that
// hides the run sets hidden and stops owning the bloc (setOwnsFeature(false)); from then on the
// bloc owns itself and goes when its run has ended.
template <typename Bloc>
  requires std::is_base_of_v<FeatureBloc<typename Bloc::State::DataType>, Bloc>
class HideableRun : public Bloc {
 public:
  using Bloc::Bloc;

  bool hidden() const { return hidden_; }
  // A run that has already ended when it is hidden has nothing left to wait for: the bloc goes
  // at once, since nobody else will close it.
  void setHidden(bool hidden) {
    hidden_ = hidden;
    if (hidden_ && finished_.isCompleted()) this->closeAndDeleteLater();
  }

  // Completed when the run ends.
  OneShot<> finished() const { return finished_; }

  void finishRun() {
    // Whoever waits for the run (the window's note) still sees the bloc as it is now.
    finished_.complete();
    if (hidden_) this->closeAndDeleteLater();
  }

 private:
  bool hidden_ = false;
  OneShot<> finished_;
};

}  // namespace vexa
