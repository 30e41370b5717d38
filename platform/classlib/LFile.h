// The class library's file: a file specification and the reference numbers of its open data
// fork and resource fork (-1 while closed). Failures throw LException with the toolbox code.
#pragma once

#include "classlib/LException.h"
#include "toolbox/Files.h"

constexpr SInt16 refNum_Undefined = -1;

class LFile {
public:
    LFile();
    explicit LFile(const FSSpec& inFileSpec);
    // Closes what is open; errors on the way are swallowed.
    virtual ~LFile();
    LFile(const LFile&) = delete;
    LFile& operator=(const LFile&) = delete;

    void GetSpecifier(FSSpec& outFileSpec) const { outFileSpec = mMacFileSpec; }
    // Closes both forks of the current file first.
    virtual void SetSpecifier(const FSSpec& inFileSpec);
    bool UsesSpecifier(const FSSpec& inFileSpec) const;
    bool SpecifierExists() const;

    // A new file with an empty resource map in its resource fork.
    virtual void CreateNewFile(OSType inCreator, OSType inFileType,
                               ScriptCode inScriptCode = smSystemScript);
    // A new file with an empty data fork and no resource fork.
    virtual void CreateNewDataFile(OSType inCreator, OSType inFileType,
                                   ScriptCode inScriptCode = smSystemScript);

    // Opens the data fork and answers its reference number; a failure leaves it -1.
    virtual SInt16 OpenDataFork(SInt16 inPrivileges);
    // Closes the data fork when open and flushes the volume.
    virtual void CloseDataFork();
    SInt16 GetDataForkRefNum() const { return mDataForkRefNum; }
    // The whole data fork in a new handle owned by the caller (the fork must be open).
    virtual Handle ReadDataFork();
    // Replaces the data fork's contents; answers the bytes written.
    virtual SInt32 WriteDataFork(const void* inBuffer, SInt32 inByteCount);

    // Opens the resource fork as a resource file (it joins the resource chain).
    virtual SInt16 OpenResourceFork(SInt16 inPrivileges);
    virtual void CloseResourceFork();
    SInt16 GetResourceForkRefNum() const { return mResourceForkRefNum; }

protected:
    FSSpec mMacFileSpec;
    SInt16 mDataForkRefNum = refNum_Undefined;
    SInt16 mResourceForkRefNum = refNum_Undefined;
};
