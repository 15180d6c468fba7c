#pragma once
#include "PartnerForm.h"

namespace varnok {

// "Информация о клиенте": the clients' book on ClientSr of DataModule2.
class TClientForm : public TPartnerForm {
    Q_OBJECT
public:
    explicit TClientForm(QWidget *parent = nullptr);
};

} // namespace varnok
