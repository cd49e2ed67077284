/*
 * Builds the menu tables of the working desks: each button gets a caption, a picture, a place in
 * the grid and an action to run when it is clicked. Small factories wrap a library member, a frame
 * member or a refresh into that action, so the tables stay plain data. make() appends the shared
 * lower block to a desk's own buttons and fills the DeskConfig. Each desk's table is built once,
 * at the first call of its function, and lives until the program ends. Actions read state() when
 * they run, so a table may be built before a database is open or a user has signed in.
 */
#include "deskconfig.h"

#include "callmodule.h"
#include "deskstate.h"
#include "manager.h"
#include "mdiform.h"
#include "modules.h"
#include "product.h"
#include "qdkskjq.h"

namespace his::desk {

using namespace his::modules;

namespace {

using Action = std::function<void(Manager&)>;

// A library button: create, setDB with the button's system number and the
// signed-in user, one member, release.
template <class I>
Action library(int system, void (I::*member)())
{
    // Only the system number and the member pointer are stored. The database and user are fetched
    // at each click, so signing in again needs no new table; with no database open,
    // state().database() throws DbError before the member is called. The number belongs to the
    // button, not the library: IDataKeeper gets 3 from the setup desk and 4 from the admin desk.
    return [system, member](Manager& menu) {
        callModule<I>(&menu, [&](I& object) {
            object.setDB(state().database(), system, state().YH);
            (object.*member)();
        });
    };
}

// A member that needs no setDB.
template <class I>
Action unbound(void (I::*member)())
{
    return [member](Manager& menu) { callModule<I>(&menu, [&](I& object) { (object.*member)(); }); };
}

// Runs two actions in order on the same menu. An Action returns nothing, so the second runs
// whenever the first returns, whatever the user did in its window; only an exception leaving the
// first skips it.
Action then(Action first, Action after)
{
    return [first, after](Manager& menu) {
        first(menu);
        after(menu);
    };
}

// Meant as the second half of then(), for work that may change what the frame shows. Only the
// setup desk's data import passes true.
Action refreshAll(bool yearMonth = false)
{
    return [yearMonth](Manager& menu) { menu.frame().ShowZTL(yearMonth); };
}

// Not made with library() because this setDB takes no system number.
Action userRights()
{
    return [](Manager& menu) {
        callModule<IUserRights>(&menu, [](IUserRights& object) {
            object.setDB(state().database(), state().YH);
            object.showYHQX();
        });
    };
}

Action own(void (MDIForm1::*member)())
{
    return [member](Manager& menu) { (menu.frame().*member)(); };
}

// The lower block that every working desk shares: 用户及权限, 更改密码, 关于;
// 重新登录, 等待, 退出系统. Two namings of the controls and pictures.
enum class Naming { Image, Picture };

// Captions, places and actions are the same in both namings; only control names and picture
// numbers differ. A number therefore means nothing without its desk: 退出系统 is 121 under Image and
// 125 under Picture, while 121 under Picture is 等待.
QList<MenuButton> commonButtons(Naming naming, void (IAboutBox::*about)(), int block)
{
    const bool image = naming == Naming::Image;
    return {
        {image ? "Image8" : "Picture4", image ? 113 : 115, QStringLiteral("用户及权限"), block, 0, 0, 170, userRights()},
        {image ? "Image15" : "Picture13", image ? 125 : 119, QStringLiteral("更改密码"), block, 0, 1, 170,
         own(&MDIForm1::changePassword)},
        {image ? "Image13" : "Picture8", 123, QStringLiteral("关于"), block, 0, 2, 170, unbound<IAboutBox>(about)},
        {image ? "Image10" : "Picture5", image ? 119 : 117, QStringLiteral("重新登录"), block, 1, 0, 170,
         own(&MDIForm1::signInAgain)},
        {image ? "Image11" : "Picture6", image ? 117 : 121, QStringLiteral("等待"), block, 1, 1, 170,
         own(&MDIForm1::lockScreen)},
        {image ? "Image12" : "Picture7", image ? 121 : 125, QStringLiteral("退出系统"), block, 1, 2, 170,
         own(&MDIForm1::exitDesk)},
    };
}

// Inside this function own is the desk's button list and hides the factory own() above.
DeskConfig make(QString program, QString title, QString name, bool setup, QString fallback, bool lit,
                QList<MenuButton> own, Naming naming, void (IAboutBox::*about)())
{
    // The shared block goes one below the lowest block in use. The admin desk uses blocks 0 and 1,
    // so blocks becomes 2 and its shared buttons land in block 2; a desk with a single block 0
    // gets 1.
    int blocks = 0;
    for (const MenuButton& b : own)
        blocks = qMax(blocks, b.block + 1);
    DeskConfig c;
    c.program = std::move(program);
    c.systemTitle = std::move(title);
    c.deskName = std::move(name);
    c.setupDesk = setup;
    c.startupFallback = std::move(fallback);
    c.firstButtonLit = lit;
    // The desk's own buttons must stay in front, because the first entry of the list counts as the
    // desk's first button. The list is moved from here, so the loop over it has to come earlier.
    c.buttons = std::move(own) + commonButtons(naming, about, blocks);
    return c;
}

// Initialised at program start and copied into each desk's table, so the desk functions must not
// be called from another file's static initialiser, where this may not exist yet.
const QString kCorvanth = productName();

}  // namespace

const DeskConfig& setupdesk()
{
    static const DeskConfig c = make(
        QStringLiteral("setupdesk"), kCorvanth, QStringLiteral("初始化"), true, QStringLiteral("db1.mdb"), false,
        {
            {"Image1", 101, QStringLiteral("药品种类增加"), 0, 0, 0, 170, library<IDrugBook>(1, &IDrugBook::showYPZLzj)},
            {"Image5", 109, QStringLiteral("初始化库存"), 0, 0, 1, 170, library<IStockInit>(1, &IStockInit::showKCCSH)},
            {"Image3", 105, QStringLiteral("数据引入"), 0, 0, 2, 170,
             then(library<IDataKeeper>(3, &IDataKeeper::ShowSJYR), refreshAll(true))},
            {"Image2", 103, QStringLiteral("药品种类查询"), 0, 1, 0, 170, library<IDrugBook>(1, &IDrugBook::showYPZLcx)},
            {"Image6", 111, QStringLiteral("初始化会计期"), 0, 1, 1, 170,
             [](Manager& menu) {
                 // Lives on the stack: exec() blocks until the window closes, and it is destroyed
                 // before the action returns.
                 qdkskjq window(&menu.frame());
                 window.exec();
             }},
            {"Image4", 107, QStringLiteral("结束初始化"), 0, 1, 2, 170,
             [](Manager& menu) {
                 // Stays false unless endSetup returns true, so a failure on the way leaves the
                 // desk open. Leaving happens after guarded() has returned, not inside it.
                 bool ended = false;
                 guarded(&menu, [&] { ended = endSetup(&menu); });
                 if (ended)
                     menu.frame().exitDesk();
             }},
        },
        Naming::Image, &IAboutBox::ShowAboutCSH);
    return c;
}

// The second button is 250 pixels wide instead of 170, and its row holds no other button.
const DeskConfig& clinicdesk()
{
    static const DeskConfig c = make(
        QStringLiteral("clinicdesk"), kCorvanth, QStringLiteral("门诊划价"), false, QStringLiteral("db1.mdb"), true,
        {
            {"Picture1", 101, QStringLiteral("处方"), 0, 0, 0, 170, library<IClinicOrders>(2, &IClinicOrders::showCFzj)},
            {"Picture9", 103, QStringLiteral("处方及收入统计查询"), 0, 1, 0, 250,
             library<IClinicOrders>(2, &IClinicOrders::showCFcx)},
        },
        Naming::Picture, &IAboutBox::ShowAboutMZHJ);
    return c;
}

// The only desk whose start-up fallback is db1.yy. The closing and backup buttons refresh the
// frame after their library call; the others do not.
const DeskConfig& admindesk()
{
    static const DeskConfig c = make(
        QStringLiteral("admindesk"), kCorvanth, QStringLiteral("系统维护"), false, QStringLiteral("db1.yy"), true,
        {
            {"Picture1", 101, QStringLiteral("药品种类增加"), 0, 0, 0, 170, library<IDrugBook>(1, &IDrugBook::showYPZLzj)},
            {"Picture10", 105, QStringLiteral("其他收费项目"), 0, 0, 1, 170, library<IFeeBook>(4, &IFeeBook::showMZJFXM)},
            {"Picture2", 111, QStringLiteral("科室信息"), 0, 0, 2, 170, library<IDeptBook>(4, &IDeptBook::showKSXX)},
            {"Picture9", 103, QStringLiteral("药品种类查询"), 0, 1, 0, 170, library<IDrugBook>(1, &IDrugBook::showYPZLcx)},
            {"Picture12", 109, QStringLiteral("供货商信息"), 0, 1, 1, 170,
             library<ISupplierBook>(1, &ISupplierBook::showGHScx)},
            {"Picture3", 113, QStringLiteral("医生信息"), 0, 1, 2, 170, library<IDoctorBook>(4, &IDoctorBook::showYSXX)},
            {"Picture11", 107, QStringLiteral("日结"), 1, 0, 0, 170,
             then(library<IPeriodClose>(4, &IPeriodClose::showRJFS), refreshAll())},
            {"Picture15", 127, QStringLiteral("月结"), 1, 0, 1, 170,
             then(library<IPeriodClose>(4, &IPeriodClose::showYJFS), refreshAll())},
            {"Picture14", 133, QStringLiteral("数据备份"), 1, 0, 2, 170,
             then(library<IDataKeeper>(4, &IDataKeeper::ShowSJBF), refreshAll())},
            {"Picture16", 135, QStringLiteral("医院信息"), 1, 1, 0, 170,
             library<IHospitalBook>(2, &IHospitalBook::showYYXX)},
        },
        Naming::Picture, &IAboutBox::ShowAboutXTWH);
    return c;
}

// List order and screen order differ here: 药品种类增加 comes first in the list but sits in column 1,
// and 进货 takes column 0. Sorting the entries by place would change which one is the desk's first
// button.
const DeskConfig& stockdesk()
{
    static const DeskConfig c = make(
        QStringLiteral("stockdesk"), kCorvanth, QStringLiteral("库存管理"), false, QStringLiteral("db1.mdb"), false,
        {
            {"Image1", 101, QStringLiteral("药品种类增加"), 0, 0, 1, 170, library<IDrugBook>(1, &IDrugBook::showYPZLzj)},
            {"Image5", 109, QStringLiteral("进货"), 0, 0, 0, 170, library<IBuyBook>(1, &IBuyBook::showJHDzj)},
            {"Image3", 105, QStringLiteral("供货商增加"), 0, 0, 2, 170, library<ISupplierBook>(1, &ISupplierBook::showGHSzj)},
            {"Image6", 111, QStringLiteral("进货查询"), 0, 1, 0, 170, library<IBuyBook>(1, &IBuyBook::showJHDcx)},
            {"Image2", 103, QStringLiteral("药品种类查询"), 0, 1, 1, 170, library<IDrugBook>(1, &IDrugBook::showYPZLcx)},
            {"Image4", 107, QStringLiteral("供货商查询"), 0, 1, 2, 170, library<ISupplierBook>(1, &ISupplierBook::showGHScx)},
            {"Image9", 115, QStringLiteral("库存统计"), 1, 0, 0, 170, library<IStockStats>(1, &IStockStats::showKCTJ)},
            {"image17", 133, QStringLiteral("分类销售统计"), 1, 0, 1, 170, library<IIncomeStats>(1, &IIncomeStats::showYJ)},
            {"image16", 131, QStringLiteral("药品销售统计"), 1, 0, 2, 170,
             library<IDrugSaleStats>(2, &IDrugSaleStats::showYpxstj)},
        },
        Naming::Image, &IAboutBox::ShowAboutKCGL);
    return c;
}

// In block 1 the 250 pixel button starts in column 0 and the next one is in column 2; column 1 has
// no button there.
const DeskConfig& warddesk()
{
    static const DeskConfig c = make(
        QStringLiteral("warddesk"), kCorvanth, QStringLiteral("住院管理"), false,
        QStringLiteral("db1.mdb"), false,
        {
            {"Image1", 101, QStringLiteral("住院处方"), 0, 0, 0, 170, library<IWardOrders>(3, &IWardOrders::showCFzjA)},
            {"Image5", 109, QStringLiteral("住院病人登记"), 0, 0, 1, 170, library<IWardAdmit>(3, &IWardAdmit::showZYBRDJ)},
            {"Image6", 111, QStringLiteral("病人登记查询"), 0, 0, 2, 170, library<IWardAdmit>(3, &IWardAdmit::showZYBRCX)},
            {"Image2", 103, QStringLiteral("处方及收入统计查询"), 1, 0, 0, 250,
             library<IWardOrders>(3, &IWardOrders::showCFcx)},
            {"Image4", 107, QStringLiteral("已结账病人查询"), 1, 0, 2, 190,
             library<IWardAdmit>(3, &IWardAdmit::showYJZZYBRCX)},
        },
        Naming::Image, &IAboutBox::ShowAboutZYGL);
    return c;
}

// The match is exact, including case, and an unknown name gives nullptr. The pointer refers to a
// static table, so the caller must not delete it.
const DeskConfig* deskByProgram(const QString& program)
{
    // Naming all five in the list builds every table on the first call, even when the first one
    // matches.
    for (const DeskConfig* c : {&setupdesk(), &clinicdesk(), &admindesk(), &stockdesk(), &warddesk()}) {
        if (c->program == program)
            return c;
    }
    return nullptr;
}

}  // namespace his::desk
