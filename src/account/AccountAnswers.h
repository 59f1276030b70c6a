#pragma once

// How the account screens read the backend's answers: the one place that decides what counts as
// done, so a change in how service errors travel is made here.

#include "services/ServiceError.h"
#include "services/repository/RepositoryModels.h"

namespace sv::account {

// Done: an answer came and its "success" flag is true. Anything else (no answer for any reason, or a
// flag that is false or missing) is a failure the screen shows with its generic text.
inline bool accepted(const ServiceResult<SonvaleConfirmationModel> &answer)
{
    return answer.has_value() && answer.value().success.value_or(false);
}

} // namespace sv::account
