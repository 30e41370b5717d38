#include "pipeline/export/CImageExporter.h"

CImageExporter* CImageExporter::sExporter = nullptr;

CImageExporter::CImageExporter() {
    sExporter = this;
}

CImageExporter::~CImageExporter() {
    if (sExporter == this)
        sExporter = nullptr;
    try {
        mFile.CloseDataFork();
    } catch (const LException&) {
        // Nothing more can be done with the file here; Terminate reports write errors.
    }
}
