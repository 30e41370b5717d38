# Texts of the film scan progress windows. The item numbers are fixed: code asks for
# "17050 item 7" and so on.

resource 'STR#' (17050, "Film progress") {
    "Previewing the film...",                # 1 caption of the film preview progress
    "Finding the frames...",                 # 2
    "Making the index sheet...",             # 3
    "Scanning the film...",                  # 4 progress text of a frame's scan
    "Frame %d of %d",                        # 5 frame counter: current frame, frames
    "Less than a minute remaining",          # 6
    "About %d minutes remaining",            # 7 minutes
    "An hour or more remaining",             # 8
}
