#pragma once

// Outcome of a host operation that can fail or be cancelled (instead of an exception).
enum class io_result : int { ok = 0, aborted = 1, failed = 2 };
