// Joins the application's one-shot jobs when a test program that links the application ends.
// A test may leave a job running (showing the board counts the opening on a job, say); if the
// program then ran its static destructors beside it, the job would read a cache being torn
// down and crash the run after every test had passed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/base/jobs.h"

namespace {

class JoinJobsAtEnd : public ::testing::Environment {
 public:
  void TearDown() override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (const std::string& name : vl::app::one_shot_jobs().stop_and_join_by(deadline))
      ADD_FAILURE() << "a job did not end after its stop: " << name;
  }
};

[[maybe_unused]] ::testing::Environment* const kJoinJobsAtEnd =
    ::testing::AddGlobalTestEnvironment(new JoinJobsAtEnd);

}  // namespace
