// SPDX-License-Identifier: GPL-3.0-or-later
// Le cadre à titre posé sur sa bordure et l'étiquette bordée d'un montant sont tracés par le style
// du programme, sans feuille de style (une feuille pour toute l'application ralentissait le
// démarrage). Ils doivent rester ceux que donnait la feuille d'avant : même image, pixel par pixel,
// et mêmes marges intérieures (la taille des montants en dépend).
#include "boites.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <memory>

using namespace kesmar;

namespace {

// La feuille de style d'avant, pour toute l'application.
const char *const kFeuilleAvant =
    "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px; padding: 0 2px; }"
    "QLabel[bordee=\"true\"] { border: 1px solid palette(dark); border-right-color: palette(light);"
    " border-bottom-color: palette(light); padding-right: 2px; }";

struct Fenetre {
    std::unique_ptr<QWidget> fond;
    QGroupBox *cadre = nullptr;
    QLabel *etiquette = nullptr;
};

// Un cadre et, dedans, une étiquette de montant et une étiquette simple ; avec la feuille d'avant
// ou non. « disposition » : le cadre est rangé par une grille, comme dans l'import d'un relevé.
Fenetre construire(bool feuille, const QString &titre, QSize taille, bool cadreActif, const QString &montant,
                   int largeurMontant, bool montantActif, bool disposition) {
    Fenetre f;
    f.fond = std::make_unique<QWidget>();
    f.fond->resize(taille + QSize(40, 40));
    if (feuille) f.fond->setStyleSheet(QString::fromLatin1(kFeuilleAvant));
    f.cadre = new QGroupBox(titre, f.fond.get());
    if (disposition) {
        auto *grille = new QGridLayout(f.cadre);
        grille->addWidget(new QLabel(QStringLiteral("Séparateur :")), 0, 0);
        grille->addWidget(new QLineEdit, 0, 1);
        f.etiquette = Etiquette(nullptr, montant, QRect(), true);
        grille->addWidget(f.etiquette, 1, 1);
        f.cadre->move(16, 8);
        f.cadre->adjustSize();
    } else {
        f.cadre->setGeometry(QRect(QPoint(16, 8), taille));
        f.etiquette = Etiquette(f.cadre, montant, QRect(12, 20, largeurMontant, 17), true);
        Etiquette(f.cadre, QStringLiteral("Total dépôts :"), QRect(12, 44, 80, 17));
    }
    f.cadre->setEnabled(cadreActif);
    f.etiquette->setEnabled(montantActif);
    f.fond->show();
    return f;
}

}  // namespace

class TestApparence : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppliquerApparence(); }

    void commeLaFeuilleDAvant_data() {
        QTest::addColumn<QString>("titre");
        QTest::addColumn<QSize>("taille");
        QTest::addColumn<bool>("cadreActif");
        QTest::addColumn<QString>("montant");
        QTest::addColumn<int>("largeurMontant");
        QTest::addColumn<bool>("montantActif");
        QTest::addColumn<bool>("disposition");
        // Des titres dont la largeur tombe juste ou non sur un pixel, des montants qui tiennent ou non.
        QTest::newRow("saisie") << QStringLiteral("Entrer une transaction") << QSize(313, 281) << true << QString()
                                << 73 << true << false;
        QTest::newRow("panneau") << QStringLiteral("Montants en kesmar") << QSize(169, 281) << true
                                 << QStringLiteral("-3372647.21") << 73 << true << false;
        QTest::newRow("titre court") << QStringLiteral("Soldes") << QSize(200, 70) << true
                                     << QStringLiteral("1 234,56") << 150 << true << false;
        QTest::newRow("sans titre") << QString() << QSize(120, 60) << true << QStringLiteral("0") << 40 << true
                                    << false;
        QTest::newRow("cadre désactivé") << QStringLiteral("Catégories") << QSize(180, 90) << false
                                         << QStringLiteral("12") << 73 << true << false;
        QTest::newRow("montant désactivé") << QStringLiteral("Comptes") << QSize(180, 90) << true
                                           << QStringLiteral("99999999999999") << 60 << false << false;
        QTest::newRow("liste") << QStringLiteral("Transactions") << QSize(400, 200) << true << QStringLiteral("7")
                               << 30 << true << false;
        QTest::newRow("dans une grille") << QStringLiteral("Lecture du fichier") << QSize(300, 120) << true
                                         << QStringLiteral("42,00") << 0 << true << true;
    }

    void commeLaFeuilleDAvant() {
        QFETCH(QString, titre);
        QFETCH(QSize, taille);
        QFETCH(bool, cadreActif);
        QFETCH(QString, montant);
        QFETCH(int, largeurMontant);
        QFETCH(bool, montantActif);
        QFETCH(bool, disposition);
        const Fenetre avant = construire(true, titre, taille, cadreActif, montant, largeurMontant, montantActif,
                                         disposition);
        const Fenetre apres = construire(false, titre, taille, cadreActif, montant, largeurMontant, montantActif,
                                         disposition);
        QCOMPARE(apres.cadre->geometry(), avant.cadre->geometry());
        QCOMPARE(apres.cadre->contentsRect(), avant.cadre->contentsRect());
        QCOMPARE(apres.etiquette->geometry(), avant.etiquette->geometry());
        QCOMPARE(apres.etiquette->contentsRect(), avant.etiquette->contentsRect());
        QCOMPARE(apres.etiquette->sizeHint(), avant.etiquette->sizeHint());
        const QImage imageAvant = avant.fond->grab().toImage();
        const QImage imageApres = apres.fond->grab().toImage();
        QCOMPARE(imageApres.size(), imageAvant.size());
        int differents = 0;
        QPoint premier;
        for (int y = 0; y < imageAvant.height(); ++y)
            for (int x = 0; x < imageAvant.width(); ++x)
                if (imageAvant.pixel(x, y) != imageApres.pixel(x, y) && differents++ == 0) premier = QPoint(x, y);
        if (differents != 0)
            QFAIL(qPrintable(QStringLiteral("%1 pixels diffèrent, le premier en (%2, %3)")
                                 .arg(differents)
                                 .arg(premier.x())
                                 .arg(premier.y())));
    }
};

QTEST_MAIN(TestApparence)
#include "tst_apparence.moc"
