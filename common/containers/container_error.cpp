/*
 * Turns the number of a failed container check into an exception whose message is put together
 * once, at construction. The constructor joins the module name, the number and the phrase that
 * ContainerSiteText picks for it, and keeps the number beside the text so that a handler can
 * compare it without parsing the message. The lookup holds no state.
 */
#include "common/containers/container_error.h"

#include <string>

#include "common/containers/container_format.h"

// Returns string literals: the pointer stays valid for the whole run and the caller frees nothing.
const char* ContainerSiteText(int site) {
    namespace s = container_site;
    switch (site) {
    case s::kEntryWrite: return "entry write outside the entry";
    case s::kEntryRead: return "entry read outside the entry";
    // The limits in these phrases are typed out, not built from container_format: a changed table
    // size, top level or check length must be changed here too.
    case s::kSecurityTable: return "enciphering table is not 262144 bytes";
    case s::kSecurityKey: return "enciphering key is empty";
    case s::kBlockPosition: return "stored block lies before the start of the file";
    case s::kBlockSeek: return "seek to a stored block failed";
    case s::kBlockRead: return "stored block could not be read whole";
    case s::kBlockCheck: return "stored block check failed";
    case s::kTrailerMagic: return "trailer does not begin with Qiv1";
    case s::kDirectoryUnpack: return "directory does not unpack to its size";
    case s::kDirectoryShort: return "directory is shorter than its head";
    case s::kDirectoryMagic: return "directory does not begin with Qiv1";
    case s::kFreeRange: return "free range runs past the directory";
    case s::kEntryHead: return "entry record runs past the directory";
    case s::kEntryNames: return "entry names run past the directory";
    case s::kEntryLevel: return "entry level is above 9";
    case s::kClusterRecord: return "cluster record runs past the directory";
    case s::kBlockRecords: return "block records run past the directory";
    case s::kCreateLevel: return "compression level is above 9";
    case s::kCheckLength: return "check length is outside 1 to 4096";
    case s::kDirectoryCompress: return "directory cannot be compressed";
    case s::kFlushSeek: return "seek to the data end failed";
    case s::kDirectoryWrite: return "directory could not be written whole";
    case s::kTrailerWrite: return "trailer could not be written whole";
    case s::kEntryMissing: return "no such entry";
    case s::kEntrySecurity: return "entry's enciphering does not match the key given";
    case s::kClusterStoredSize: return "cluster's stored size is too small";
    case s::kClusterSeek: return "seek to a cluster block failed";
    case s::kClusterRead: return "cluster block could not be read whole";
    case s::kClusterBlockSum: return "cluster's blocks do not add up to its stored size";
    case s::kClusterCheck: return "cluster check failed";
    case s::kClusterUnpack: return "cluster does not unpack";
    case s::kNoDiskFile: return "no disk file to store a cluster in";
    case s::kClusterCompress: return "cluster cannot be compressed";
    case s::kStoreSeek: return "seek to a cluster block failed while storing";
    case s::kStoreWrite: return "cluster block could not be written";
    case s::kStoreBlockSum: return "cluster's blocks do not add up to its stored size after storing";
    // The parameter is a plain int, so a new site without a case still compiles and ends here:
    // site 5 would read "Qiv_Compress: 5: container check failed".
    default: return "container check failed";
    }
}

// The base is built before site_, so the message must use the parameter, not the member.
QivContainerError::QivContainerError(int site)
    : std::runtime_error(std::string(kModule) + ": " + std::to_string(site) + ": " + ContainerSiteText(site)),
      site_(site) {}
