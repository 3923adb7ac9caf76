#pragma once
#include <QString>

namespace vt {

class DataFolder;

inline const QString kMsgPhotoOutside = QStringLiteral("照片只能保存本系统照片文件夹(Images)中的图片，请您重新选择照片");

// True for an empty path or a file directly inside the data folder's Images/ that is not
// a link: the member editor's own photo copies. The editor later reads
// the stored file and writes the picture back beside it, so SaveMember and
// SetMemberPhotoPath store no other path in 照片.
bool IsOwnPhotoPath(const DataFolder &folder, const QString &path);

} // namespace vt
