/*
 * Keeps a process-wide table from class name to replacement answer. Replacing writes it under the
 * mutex from any thread, and each query looks up the view's className under the same mutex.
 */
#include "platform/UIKit/UIScrollView.h"

#include <map>
#include <mutex>

namespace platform {
namespace {

struct ReplacedAnswers {
  std::mutex mutex;  // guards answers: replaced at load time, read on the main thread
  std::map<std::string, UIScrollView::GroupingAnswer> answers;
};

ReplacedAnswers& replacedAnswers() {
  static auto* table = new ReplacedAnswers;
  return *table;
}

}  // namespace

bool UIScrollView::shouldGroupAccessibilityChildren() const {
  GroupingAnswer answer;
  {
    std::lock_guard lock(replacedAnswers().mutex);
    auto found = replacedAnswers().answers.find(className());
    if (found != replacedAnswers().answers.end()) answer = found->second;
  }
  // The answer runs after the lock is released, so an answer may replace answers itself without
  // deadlocking. An empty function falls back to the view's own flag.
  return answer ? answer(*this) : UIView::shouldGroupAccessibilityChildren();
}

void UIScrollView::replaceShouldGroupAccessibilityChildren(const std::string& className, GroupingAnswer answer) {
  std::lock_guard lock(replacedAnswers().mutex);
  // A later call for the same name overwrites the earlier answer.
  replacedAnswers().answers[className] = std::move(answer);
}

}  // namespace platform
