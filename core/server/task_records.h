// The companion program's task tools: "tasks" adds tasks to the record's project,
// "activity" logs a piece of finished work (its body is the activity), "complete" marks a
// task done. An agent names a task by its full id, by a prefix of at least eight characters
// (a leading "tsk_" not counted) or by its exact title.
//
// Failures of the server calls come back unchanged; arguments that cannot be used are
// Malformed, and an unknown or ambiguous task is a Rejected ApiError (status 0, code
// "REJECTED") whose text is the translated message alone.
#pragma once

#include "core/server/send.h"

namespace vl {

// The Rejected error that names no server answer: status 0, code "REJECTED".
ApiError rejected_here(std::string message);

SendResult send_tasks_record(RecordApi& api, const Job& job);
// The activity goes to the body's `project_id`; when that is neither the record's
// `projectId` nor one of its `relatedProjectIds`, it is sent all the same and errors.log
// gets one line about the mismatch.
SendResult send_activity_record(const SendContext& context, RecordApi& api, const Job& job);
SendResult send_complete_record(RecordApi& api, const Job& job);

}  // namespace vl
