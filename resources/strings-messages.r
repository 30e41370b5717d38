# Texts of the alerts: messages, explanations, formats and button titles.
#
# The item numbers are fixed: code asks for "16021 item 8" and so on. Items marked "format"
# take the arguments noted beside them, in order; "%d" lists of 16021 item 11 grow or shrink
# to the number of values given. Items noted as unused have no message that shows them.

resource 'STR#' (16020, "Scanner messages") {
    "A scanner error occurred (code %d).",   # 1 format: the status code
    "The scanner cannot be found. Check that it is connected and switched on.",
                                             # 2 device not found or lost
    "The scanner's carriage is locked. Release the transport lock and try again.",
                                             # 3 carriage locked
    "The scanner did not answer as expected. Switch it off and on again, then try again.",
                                             # 4 unexpected device answer
    "The scanner's lamp or light path is not working properly.",
                                             # 5 lamp and hardware faults
    "Switch the scanner off and on again. If this message appears again, contact your dealer.",
                                             # 6 explanation of item 5
    "The scanner's carriage did not stop. Switch the scanner off and on again, then try again.",
                                             # 7 motor never stopped
    "The scanner sent no image data. Switch it off and on again, then try again.",
                                             # 8 data never came
    "The scanner lost its power. Check its power supply, then try again.",
                                             # 9 power lost during an operation
    "The image data could not be read from the scanner. Check the USB cable, then try again.",
                                             # 10 a read that failed again when repeated
    "The scanner is busy: another program is using it. Wait until it has finished, then try again.",
                                             # 11 held by another program
}

resource 'STR#' (16021, "Driver messages") {
    "The value is out of range.",            # 1
    "The image cannot be processed with the current settings.",
                                             # 2
    "The file \"%s\" cannot be used.",       # 3 format: a name
    "Do you want to keep the current settings?",
                                             # 4 question, No is the default
    "The selected area is too small.",       # 5
    "Descreening and unsharp mask are both on. The scan may take longer.",
                                             # 6
    "There is not enough memory to complete the operation.",
                                             # 7
    "A file the scanner driver needs cannot be found. Please reinstall the driver.",
                                             # 8
    "The disk is full. Make room on the disk and try again.",
                                             # 9
    "Descreening and unsharp mask cannot be used together.",
                                             # 10
    "Enter one of these resolutions: %d, %d, %d dpi.",
                                             # 11 format: the allowed resolutions (%d list)
    "Enter a value from %d to %d.",          # 12 format: minimum, maximum
    "An error occurred.",                    # 13 any message without an entry of its own
    "The image is too large to be processed.",
                                             # 14
    "No picture was found.",                 # 15 unused
    "No picture was found on the glass.",    # 16
    "No picture was found in the selected area.",
                                             # 17
    "The value is outside the allowed range.",
                                             # 18
    "The current preview will be discarded. Do you want to continue?",
                                             # 19
    "The folder \"%s\" does not exist. Do you want to create it?",
                                             # 20 format: the folder's path
    "The folder cannot be used.",            # 21 unused
    "The folder \"%s\" cannot be written to.",
                                             # 22 format: the folder's path
    "The scan was stopped.",                 # 23
    "The file \"%s\" cannot be read.",       # 24 format: the file's name
    "The scale factor is %.2f. Do you want to scan anyway?",
                                             # 25 format: the scale factor
    "The scan may take a long time. Do you want to continue?",
                                             # 26
    "Dust removal cannot be used with \"%s\".",
                                             # 27 format: the setting's name
    "The scan was stopped by the scanner.",  # 28
    "The folder's disk is full. Choose another folder.",
                                             # 29
}

resource 'STR#' (16022, "Button titles") {
    "OK",                                    # 1
    "Yes",                                   # 2
    "No",                                    # 3
    "Continue",                              # 4
    "Cancel",                                # 5
}

resource 'STR#' (16023, "Questions") {
    "The preview will be discarded. Do you want to continue?",
                                             # 1
    "Some settings could not be applied.",   # 2
    "Changing the paper size discards the preview. Do you want to continue?",
                                             # 3
    "Calibrating discards the preview. Do you want to continue?",
                                             # 4
    "",                                      # 5 unused
    "",                                      # 6 unused
    "",                                      # 7 unused
    "",                                      # 8 unused
    "Select a frame first.",                 # 9
    "",                                      # 10 unused
    "Do you want to close the scanner window?",
                                             # 11
    "The settings will be reset. Do you want to continue?",
                                             # 12
    "The selected areas will be removed. Do you want to continue?",
                                             # 13
    "The image will be scanned again. Do you want to continue?",
                                             # 14
    "Do you want to save the changes?",      # 15
    "The output image is too large. The largest size is %d by %d pixels.",
                                             # 16 format: the two limits
}

resource 'STR#' (16024, "File messages") {
    "The file cannot be saved.",             # 1
    "The file \"%s\" cannot be opened.",     # 2 format: a file name
    "The name \"%s\" cannot be used. Choose another name.",
                                             # 3 format: a file name
    "The file is damaged.",                  # 4
    "The tone settings do not fit the current colour mode.",
                                             # 5
    "The tone settings cannot be written or read.",
                                             # 6
    "The file \"%s\" cannot be saved: %s.",   # 7 format: the file's path, the reason
}

resource 'STR#' (16026, "Preview questions") {
    "Changing the light source discards the preview. Do you want to continue?",
                                             # 1
    "Changing the document source discards the preview. Do you want to continue?",
                                             # 2
    "Changing the film type discards the preview. Do you want to continue?",
                                             # 3
    "Changing the mode discards the preview. Do you want to continue?",
                                             # 4
    "Changing the film type discards the zoomed preview. Do you want to continue?",
                                             # 5
    "The output size cannot be used with the current settings.",
                                             # 6
}

resource 'STR#' (16028, "Custom size messages") {
    "No more custom sizes can be added.",    # 1
    "A custom size named \"%s\" exists already. Do you want to replace it?",
                                             # 2 format: the size's name
    "The name \"%s\" is used already. Choose another name.",
                                             # 3 format: the size's name
    "Enter a size from %s to %s pixels.",    # 4 format: the two bounds, in pixels
    "Enter a size from %s to %s cm.",        # 5 format: the two bounds, in centimetres
    "Enter a size from %s to %s inches.",    # 6 format: the two bounds, in inches
    "The width and height do not fit the allowed ratio.",
                                             # 7
    "Do you want to delete the custom size \"%s\"?",
                                             # 8 format: the size's name
}
