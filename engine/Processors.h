#pragma once

// How many processors this process may run on (its affinity, which a
// `taskset` or a container narrows); at least 1.
unsigned usableProcessors() noexcept;
