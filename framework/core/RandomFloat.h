#pragma once

// A float in 0 to 1 inclusive from the C runtime's shared random state (not re-entrant).
float randomFloat();
