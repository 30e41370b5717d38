// The two transfers that hand fvscan the whole image in one triplet: the native transfer (a
// TIFF file in a handle) and the file transfer (a PICT file the source writes into a private
// temporary folder of fvscan's). Both end in the same image file as the memory transfer.
#pragma once

#include "NativeImageReader.h"
#include "Options.h"
#include "ProgressBar.h"
#include "Scan.h"
#include "TwainSession.h"

#include <cstddef>
#include <cstdint>

namespace fv::scan {

// Transfers the announced image by the native or the file transfer and writes the output file.
void TransferWholeImage(TwainSession& session, const ScanOptions& options,
                        const ScanEnvironment& environment, ProgressBar& bar);

// The pixels of a picture file of `shape`'s size (fvscan's rows, zero black); throws
// ScanError (kTransferError) for a damaged picture or one of another size.
DecodedImage ReadPictureImage(const uint8_t* data, size_t size, const ImageShape& shape);

} // namespace fv::scan
