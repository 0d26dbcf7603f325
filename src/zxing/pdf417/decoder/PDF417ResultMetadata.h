/*
 * Stores each field on its own behind a getter and a setter, with no range checks and no link
 * between fields, so the caller has to keep related values consistent, such as the segment index
 * and the segment count.
 */
#pragma once
// The fields of a Macro PDF417 control block, as a plain record. The decoder
// steps over control blocks, so nothing fills one yet.

#include <cstdint>

#include "zxing/common/Array.h"
#include "zxing/common/String.h"

namespace zxing {

class PDF417ResultMetadata {
public:
    int getSegmentIndex() const { return segmentIndex; }
    void setSegmentIndex(int v) { segmentIndex = v; }
    String getFileId() const { return fileId; }
    // Assigns a new String built from the text of v; the other text setters work the same way.
    void setFileId(const String& v) { fileId = String(v.getText()); }
    bool isLastSegment() const { return lastSegment; }
    void setLastSegment(bool v) { lastSegment = v; }
    int getSegmentCount() const { return segmentCount; }
    void setSegmentCount(int v) { segmentCount = v; }
    String getSender() const { return sender; }
    void setSender(const String& v) { sender = String(v.getText()); }
    String getAddressee() const { return addressee; }
    void setAddressee(const String& v) { addressee = String(v.getText()); }
    String getFileName() const { return fileName; }
    void setFileName(const String& v) { fileName = String(v.getText()); }
    int64_t getFileSize() const { return fileSize; }
    void setFileSize(int64_t v) { fileSize = v; }
    int64_t getTimestamp() const { return timestamp; }
    void setTimestamp(int64_t v) { timestamp = v; }
    int getChecksum() const { return checksum; }
    void setChecksum(int v) { checksum = v; }
    ArrayRef<int> getOptionalData() const { return optionalData; }
    void setOptionalData(ArrayRef<int> v) { optionalData = v; }

private:
    // Segments are numbered from 0, so an index that was never set looks like that of the first
    // segment.
    int segmentIndex = 0;
    String fileId{std::string()};
    bool lastSegment = false;
    // Here and in the size, timestamp and checksum, -1 stands for not set, which leaves 0 free as
    // a real value.
    int segmentCount = -1;
    String sender{std::string()};
    String addressee{std::string()};
    String fileName{std::string()};
    int64_t fileSize = -1;
    int64_t timestamp = -1;
    int checksum = -1;
    ArrayRef<int> optionalData;
};

}  // namespace zxing
