#pragma once
#include "PartnerForm.h"

namespace varnok {

// "Информация о поставщиках": the suppliers' book on PostavSr of DataModule1.
class TPostForm : public TPartnerForm {
    Q_OBJECT
public:
    explicit TPostForm(QWidget *parent = nullptr);
};

} // namespace varnok
