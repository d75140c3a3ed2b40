// The BBS rules offered, or forced, on a newly validated caller through GSZ or DSZ.
#pragma once

// Asks (or tells, when forced) the caller to download the rules, runs the transfer program
// and logs the outcome. A caller who declines ends the run with code 0.
void DownloadRules(bool forced);
