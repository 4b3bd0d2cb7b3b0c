#pragma once

namespace vexa {

// Where a skill comes from; `outside` is one the agent itself brings.
enum class SkillScope { project, user, system, admin, outside };

}  // namespace vexa
