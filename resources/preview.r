# Patterns of the preview's crop frames. 16000 to 16003: the outline of a crop frame, one
# pattern per step of its marching (diagonal stripes moved on by two pixels a step);
# 17000 to 17007: the same for the edges of a slanted frame, 17000 to 17003 for edges that
# fall to the right and 17004 to 17007 for edges that rise.

resource 'PAT ' (16000, "Crop frame 0") { $"F0 78 3C 1E 0F 87 C3 E1" }
resource 'PAT ' (16001, "Crop frame 1") { $"3C 1E 0F 87 C3 E1 F0 78" }
resource 'PAT ' (16002, "Crop frame 2") { $"0F 87 C3 E1 F0 78 3C 1E" }
resource 'PAT ' (16003, "Crop frame 3") { $"C3 E1 F0 78 3C 1E 0F 87" }
resource 'PAT ' (17000, "Slanted frame, falling 0") { $"0F 1E 3C 78 F0 E1 C3 87" }
resource 'PAT ' (17001, "Slanted frame, falling 1") { $"C3 87 0F 1E 3C 78 F0 E1" }
resource 'PAT ' (17002, "Slanted frame, falling 2") { $"F0 E1 C3 87 0F 1E 3C 78" }
resource 'PAT ' (17003, "Slanted frame, falling 3") { $"3C 78 F0 E1 C3 87 0F 1E" }
resource 'PAT ' (17004, "Slanted frame, rising 0") { $"F0 78 3C 1E 0F 87 C3 E1" }
resource 'PAT ' (17005, "Slanted frame, rising 1") { $"3C 1E 0F 87 C3 E1 F0 78" }
resource 'PAT ' (17006, "Slanted frame, rising 2") { $"0F 87 C3 E1 F0 78 3C 1E" }
resource 'PAT ' (17007, "Slanted frame, rising 3") { $"C3 E1 F0 78 3C 1E 0F 87" }
