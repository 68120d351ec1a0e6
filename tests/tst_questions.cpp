// SPDX-License-Identifier: GPL-3.0-or-later
// Les questions Oui/Non du programme, par les vraies boîtes (QMessageBox) : « Non » par défaut,
// Échap répond « Non », et Entrée seule n'efface rien.
#include "aide_tests.h"
#include "boites.h"
#include "frmModifierTransaction.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Agit sur la boîte de question dès qu'elle est ouverte (pendant son exec()).
class SurLaQuestion {
public:
    explicit SurLaQuestion(std::function<void(QMessageBox &)> action) : action_(std::move(action)) {
        minuteur_.setInterval(0);
        QObject::connect(&minuteur_, &QTimer::timeout, [this] {
            auto *b = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!b || !b->isVisible()) return;
            minuteur_.stop();
            ++vues;
            // Les touches vont, comme au clavier, à la fenêtre active et à son contrôle qui a le focus.
            QApplication::setActiveWindow(b);
            if (!QTest::qWaitForWindowActive(b)) ++inactives;
            defaut = b->defaultButton() ? b->defaultButton()->text() : QString();
            echap = b->escapeButton() ? qobject_cast<QAbstractButton *>(b->escapeButton())->text() : QString();
            focus = b->focusWidget() ? b->focusWidget()->property("text").toString() : QString();
            action_(*b);
            // Un raccourci clique le bouton en l'animant (clic différé) : on attend que la boîte se ferme.
            const bool fermee = QTest::qWaitFor([b] { return !b->isVisible(); }, 2000);
            // Garde-fou : une touche sans effet ne doit pas bloquer la suite.
            if (!fermee) {
                ++restees;
                b->done(-1);
            }
        });
        minuteur_.start();
    }
    int vues = 0;
    int restees = 0;
    int inactives = 0;
    QString defaut, echap, focus;

private:
    std::function<void(QMessageBox &)> action_;
    QTimer minuteur_;
};

}  // namespace

class TestQuestions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppliquerApparence(); }

    void reponses_data() {
        QTest::addColumn<int>("touche");
        QTest::addColumn<int>("modificateurs");
        QTest::addColumn<bool>("oui");
        QTest::newRow("Échap") << int(Qt::Key_Escape) << 0 << false;
        QTest::newRow("Entrée") << int(Qt::Key_Return) << 0 << false;
        QTest::newRow("Entrée du pavé") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false;
        QTest::newRow("Espace sur le bouton qui a le focus") << int(Qt::Key_Space) << 0 << false;
        QTest::newRow("Alt+N") << int(Qt::Key_N) << int(Qt::AltModifier) << false;
        QTest::newRow("Alt+O") << int(Qt::Key_O) << int(Qt::AltModifier) << true;
    }
    void reponses() {
        QFETCH(int, touche);
        QFETCH(int, modificateurs);
        QFETCH(bool, oui);
        BoitesQt boites;
        SurLaQuestion q([&](QMessageBox &b) {
            QTest::keyClick(b.focusWidget() ? b.focusWidget() : &b, Qt::Key(touche), Qt::KeyboardModifiers(modificateurs));
        });
        const bool reponse = boites.DemanderOuiNon(nullptr, QStringLiteral("Confirmation"), QStringLiteral("Sûr ?"));
        QCOMPARE(q.vues, 1);
        QCOMPARE(q.restees, 0);
        QCOMPARE(q.inactives, 0);
        QCOMPARE(q.defaut, QStringLiteral("&Non"));
        QCOMPARE(q.echap, QStringLiteral("&Non"));
        QCOMPARE(q.focus, QStringLiteral("&Non"));
        QCOMPARE(reponse, oui);
    }

    // La suppression par le dialogue de modification : seule une réponse « Oui » efface.
    void suppression_data() {
        QTest::addColumn<int>("touche");
        QTest::addColumn<int>("modificateurs");
        QTest::addColumn<bool>("effacee");
        QTest::newRow("Entrée seule") << int(Qt::Key_Return) << 0 << false;
        QTest::newRow("Échap") << int(Qt::Key_Escape) << 0 << false;
        QTest::newRow("Alt+O") << int(Qt::Key_O) << int(Qt::AltModifier) << true;
    }
    void suppression() {
        QFETCH(int, touche);
        QFETCH(int, modificateurs);
        QFETCH(bool, effacee);
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        FichierTest f;
        f.compte(1, QStringLiteral("Compte chèques"));
        f.transaction(QStringLiteral("2024-03-05"), kRetrait, 12.5, 1, 0, QStringLiteral("Pharmacie"));
        ModBD bd(f.chemin());
        QVERIFY(bd.OuvrirBase());
        bd.indexTransactionCourante = 1;
        BoitesQt boites;
        frmModifierTransaction d(bd, boites);
        QVERIFY(d.Form_Load());
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.chkDelTransaction->setChecked(true);
        SurLaQuestion q([&](QMessageBox &b) {
            QTest::keyClick(b.focusWidget() ? b.focusWidget() : &b, Qt::Key(touche), Qt::KeyboardModifiers(modificateurs));
        });
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        QCOMPARE(q.vues, 1);
        QCOMPARE(q.restees, 0);
        QCOMPARE(q.inactives, 0);
        QCOMPARE(f.nbLignes(), effacee ? 0 : 1);
    }
};

QTEST_MAIN(TestQuestions)
#include "tst_questions.moc"
