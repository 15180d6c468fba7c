/*
 * Settles at compile time, name by name, which class stands behind each T<Name>. When
 * __has_include finds the header, that header is included at global scope and must open namespace
 * varnok itself; otherwise the macro defines a class of the same name inside that namespace. Code
 * using T<Name> therefore reads the same in both cases. The test depends on the include paths of
 * the source file being compiled, so sources linked into one program need the same paths here: if
 * one finds a header and another does not, the program holds two different classes under one name.
 */
#pragma once
// The windows of the creation order that are built in their own folders. Each one whose
// header <Name>.h can be found (its library linked into the program) is the real window; the
// others are stand-ins with their captions. To bring in a real window: write class T<Name>
// (namespace varnok, default-constructible, a QWidget for interactive windows, any QObject
// for report windows) in <Name>.h of its folder, and link that folder's library into
// varnok_app (src/app/CMakeLists.txt links every library that exists).
#include "Forms.h"
#include "PlaceholderForm.h"

#define VARNOK_STAND_IN(Name, Caption, K)                                                     \
    class T##Name : public PlaceholderForm {                                                     \
    public:                                                                                      \
        explicit T##Name(QWidget *parent = nullptr)                                              \
            : PlaceholderForm(QStringLiteral(Caption), PlaceholderForm::Kind::K, parent) {}   \
    };

#if __has_include("SelectTovar.h")
#include "SelectTovar.h"
#else
namespace varnok { VARNOK_STAND_IN(SelectTovar, "Наименование товаров", Interactive) }
#endif
#if __has_include("ClientForm.h")
#include "ClientForm.h"
#else
namespace varnok { VARNOK_STAND_IN(ClientForm, "Информация о клиенте", Interactive) }
#endif
#if __has_include("FirmaForm.h")
#include "FirmaForm.h"
#else
namespace varnok { VARNOK_STAND_IN(FirmaForm, "Наименование предприятия", Interactive) }
#endif
#if __has_include("SelectClient.h")
#include "SelectClient.h"
#else
namespace varnok { VARNOK_STAND_IN(SelectClient, "Покупатель", Interactive) }
#endif
#if __has_include("SelPrintForm.h")
#include "SelPrintForm.h"
#else
namespace varnok { VARNOK_STAND_IN(SelPrintForm, "Отчет", Interactive) }
#endif
#if __has_include("CheckFaktForm.h")
#include "CheckFaktForm.h"
#else
namespace varnok { VARNOK_STAND_IN(CheckFaktForm, "", Report) }
#endif
#if __has_include("NakladForm.h")
#include "NakladForm.h"
#else
namespace varnok { VARNOK_STAND_IN(NakladForm, "Накладная", Report) }
#endif
#if __has_include("OrderForm.h")
#include "OrderForm.h"
#else
namespace varnok { VARNOK_STAND_IN(OrderForm, "Приходный кассовый ордер", Report) }
#endif
#if __has_include("SumRep.h")
#include "SumRep.h"
#else
namespace varnok { VARNOK_STAND_IN(SumRep, "", Report) }
#endif
#if __has_include("DeclFrom.h")
#include "DeclFrom.h"
#else
namespace varnok { VARNOK_STAND_IN(DeclFrom, "Номер ГТД", Interactive) }
#endif
#if __has_include("PostavSelectForm.h")
#include "PostavSelectForm.h"
#else
namespace varnok { VARNOK_STAND_IN(PostavSelectForm, "Поставщики", Interactive) }
#endif
#if __has_include("ZakPriceListForm.h")
#include "ZakPriceListForm.h"
#else
namespace varnok { VARNOK_STAND_IN(ZakPriceListForm, "Прайс-лист по закупочным ценам", Report) }
#endif
#if __has_include("ProdPriceListForm.h")
#include "ProdPriceListForm.h"
#else
namespace varnok { VARNOK_STAND_IN(ProdPriceListForm, "Прайс - лист по продажным ценам", Report) }
#endif
#if __has_include("AllListForm.h")
#include "AllListForm.h"
#else
namespace varnok { VARNOK_STAND_IN(AllListForm, "Прайс - лист по закупочным и продажным ценам", Report) }
#endif
#if __has_include("PrihodKassaForm.h")
#include "PrihodKassaForm.h"
#else
namespace varnok { VARNOK_STAND_IN(PrihodKassaForm, "Приход по кассе", Report) }
#endif
#if __has_include("RashodKassaForm.h")
#include "RashodKassaForm.h"
#else
namespace varnok { VARNOK_STAND_IN(RashodKassaForm, "Расход по кассе", Report) }
#endif
#if __has_include("KassaRepForm.h")
#include "KassaRepForm.h"
#else
namespace varnok { VARNOK_STAND_IN(KassaRepForm, "Касса", Report) }
#endif
#if __has_include("MoneyRepForm.h")
#include "MoneyRepForm.h"
#else
namespace varnok { VARNOK_STAND_IN(MoneyRepForm, "Сводная по финансам", Report) }
#endif
#if __has_include("FinSelForm.h")
#include "FinSelForm.h"
#else
namespace varnok { VARNOK_STAND_IN(FinSelForm, "Настройка", Interactive) }
#endif
#if __has_include("ClientRepForm.h")
#include "ClientRepForm.h"
#else
namespace varnok { VARNOK_STAND_IN(ClientRepForm, "Отчет по клиентам за период", Report) }
#endif
#if __has_include("SelClientForm.h")
#include "SelClientForm.h"
#else
namespace varnok { VARNOK_STAND_IN(SelClientForm, "Выбор клиента", Interactive) }
#endif
#if __has_include("DataClientRepForm.h")
#include "DataClientRepForm.h"
#else
namespace varnok { VARNOK_STAND_IN(DataClientRepForm, "Итоговый отчет по клиентам", Report) }
#endif
#if __has_include("SelPostavForm.h")
#include "SelPostavForm.h"
#else
namespace varnok { VARNOK_STAND_IN(SelPostavForm, "Выбор поставщика", Interactive) }
#endif
#if __has_include("PostavRepForm.h")
#include "PostavRepForm.h"
#else
namespace varnok { VARNOK_STAND_IN(PostavRepForm, "Итоговый отчет по поставщикам", Report) }
#endif
#if __has_include("DataPostRepForm.h")
#include "DataPostRepForm.h"
#else
namespace varnok { VARNOK_STAND_IN(DataPostRepForm, "Итоговый отчет по поставщикам", Report) }
#endif
#if __has_include("TovPrihodForm.h")
#include "TovPrihodForm.h"
#else
namespace varnok { VARNOK_STAND_IN(TovPrihodForm, "Итоговый отчет по приходу товаров", Report) }
#endif
#if __has_include("TovRashodForm.h")
#include "TovRashodForm.h"
#else
namespace varnok { VARNOK_STAND_IN(TovRashodForm, "Итоговый отчет по расходу товара", Report) }
#endif
#if __has_include("ClientTovForm.h")
#include "ClientTovForm.h"
#else
namespace varnok { VARNOK_STAND_IN(ClientTovForm, "Итоговый отчет по клиенту и товару", Report) }
#endif
#if __has_include("PostavshikTovForm.h")
#include "PostavshikTovForm.h"
#else
namespace varnok { VARNOK_STAND_IN(PostavshikTovForm, "Итоговый отчет по поставщикам и товарам", Report) }
#endif
#if __has_include("TovarForm.h")
#include "TovarForm.h"
#else
namespace varnok { VARNOK_STAND_IN(TovarForm, "Информация о товаре", Interactive) }
#endif
#if __has_include("PostForm.h")
#include "PostForm.h"
#else
namespace varnok { VARNOK_STAND_IN(PostForm, "Информация о поставщиках", Interactive) }
#endif
#if __has_include("KartRepForm.h")
#include "KartRepForm.h"
#else
namespace varnok { VARNOK_STAND_IN(KartRepForm, "Карточка движения товара", Report) }
#endif

#undef VARNOK_STAND_IN
