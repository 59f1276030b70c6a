// The backend's answers as the client decodes them: the next-track answer, the account and settings
// confirmations and the layer answer. Any body decodes or fails with a reason; a layer or confirmation
// model that decodes encodes to JSON that decodes to the same value.

#include "FuzzSupport.h"

#include "services/HttpService.h"
#include "services/SonvaleModels.h"
#include "services/repository/RepositoryModels.h"

namespace {

template<typename T>
std::optional<T> decodeBody(const QByteArray &body)
{
    QString error;
    std::optional<T> value = sv::HttpDecoder<T>::decode(body, &error);
    if (!value && error.isEmpty())
        sv::fuzz::broken("an answer was refused without a reason");
    return value;
}

template<typename T>
void decodeAndReencode(const QByteArray &body)
{
    const std::optional<T> value = decodeBody<T>(body);
    if (!value)
        return;
    const std::optional<T> again = T::decode(value->encode());
    if (!again || !(*again == *value))
        sv::fuzz::broken("a decoded model does not survive encoding and decoding");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    sv::fuzz::setUpOnce();
    const QByteArray body = sv::fuzz::bytes(data, size);
    decodeBody<sv::SonvaleUserRequestModel>(body);
    decodeAndReencode<sv::SonvaleConfirmationModel>(body);
    decodeAndReencode<sv::SonvaleLayerModel2>(body);
    decodeAndReencode<sv::SonvaleUniqueLayerModel>(body);
    return 0;
}
