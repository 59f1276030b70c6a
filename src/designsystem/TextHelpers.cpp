#include "designsystem/TextHelpers.h"

#include "core/DurationText.h"
#include "designsystem/kit/Localization.h"
#include "designsystem/kit/TextUtils.h"
#include "designsystem/kit/TrackName.h"

namespace sv {

QString StringsQml::language() const { return Localization::shared().language(); }

void StringsQml::setLanguage(const QString &language)
{
    if (language == this->language())
        return;
    Localization::shared().setLanguage(language);
    Q_EMIT languageChanged();
}

QString StringsQml::localized(const QString &key) const { return sv::localized(key); }
QString StringsQml::durationText(double seconds) const { return sv::durationText(seconds); }
QString StringsQml::substring(const QString &text, int start, int end) const { return sv::substring(text, start, end); }
int StringsQml::characterCount(const QString &text) const { return sv::characterCount(text); }
QString StringsQml::leadingCharacters(const QString &text, int count) const
{
    return sv::leadingCharacters(text, count);
}
QString StringsQml::mediumDateText(const QString &text) const { return sv::mediumDateText(text); }
QString StringsQml::trackName(qint64 track) const { return sv::trackName(track); }

} // namespace sv
