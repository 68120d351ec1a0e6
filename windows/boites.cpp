// SPDX-License-Identifier: GPL-3.0-or-later
#include "boites.h"

#include "modBD.h"

#include <QApplication>
#include <QFont>
#include <QIconEngine>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include <vector>

namespace kesmar {

namespace {

// Entrée sur un bouton qui a le focus le presse, comme Espace, dans toutes les fenêtres et
// boîtes du programme. Aucun bouton n'étant bouton par défaut, Entrée dans un champ ne presse
// toujours rien ; une case à cocher ou une option ne bascule pas non plus.
class EntreeSurBouton : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *objet, QEvent *event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto *touche = static_cast<QKeyEvent *>(event);
        if (touche->key() != Qt::Key_Return && touche->key() != Qt::Key_Enter) return false;
        if (touche->modifiers() & ~Qt::KeypadModifier) return false;
        auto *bouton = qobject_cast<QAbstractButton *>(objet);
        if (!bouton || !(qobject_cast<QPushButton *>(objet) || qobject_cast<QToolButton *>(objet))) return false;
        if (!bouton->hasFocus() || !bouton->isEnabled() || !bouton->isVisible()) return false;
        if (!touche->isAutoRepeat()) bouton->click();
        return true;
    }
};

// Une icône du style lue à son premier dessin : chaque barre de menus crée, cachée, la flèche de
// ses entrées qui ne tiennent pas, dont les images feraient lire à Qt ses greffons d'images
// (quelques millisecondes au démarrage) pour une flèche qui ne se montre presque jamais.
class IconeAuPremierUsage : public QIconEngine {
public:
    IconeAuPremierUsage(QProxyStyle *style, QStyle::StandardPixmap quoi) : style_(style), quoi_(quoi) {}
    void paint(QPainter *p, const QRect &r, QIcon::Mode mode, QIcon::State etat) override {
        icone().paint(p, r, Qt::AlignCenter, mode, etat);
    }
    QPixmap pixmap(const QSize &taille, QIcon::Mode mode, QIcon::State etat) override {
        return icone().pixmap(taille, mode, etat);
    }
    QPixmap scaledPixmap(const QSize &taille, QIcon::Mode mode, QIcon::State etat, qreal echelle) override {
        return icone().pixmap(taille, echelle, mode, etat);
    }
    QSize actualSize(const QSize &taille, QIcon::Mode mode, QIcon::State etat) override {
        return icone().actualSize(taille, mode, etat);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State etat) override {
        return icone().availableSizes(mode, etat);
    }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("kesmar-au-premier-usage"); }
    QIconEngine *clone() const override { return new IconeAuPremierUsage(*this); }

private:
    QIcon &icone() {
        if (!lue_) {
            if (style_) icone_ = style_->baseStyle()->standardIcon(quoi_);
            lue_ = true;
        }
        return icone_;
    }
    QPointer<QProxyStyle> style_;
    QStyle::StandardPixmap quoi_;
    QIcon icone_;
    bool lue_ = false;
};

// Le style du bureau, tel quel, sauf ses flèches de barre de menus lues au premier dessin.
class StyleProgramme : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap quoi, const QStyleOption *option, const QWidget *widget) const override {
        if (quoi == SP_ToolBarHorizontalExtensionButton || quoi == SP_ToolBarVerticalExtensionButton)
            return QIcon(new IconeAuPremierUsage(const_cast<StyleProgramme *>(this), quoi));
        return QProxyStyle::standardIcon(quoi, option, widget);
    }
};

}  // namespace

void BoitesQt::Afficher(QWidget *parent, Icone icone, const QString &titre, const QString &texte) {
    QMessageBox::Icon i = QMessageBox::Information;
    switch (icone) {
    case Icone::Information: i = QMessageBox::Information; break;
    case Icone::Avertissement: i = QMessageBox::Warning; break;
    case Icone::Question: i = QMessageBox::Question; break;
    case Icone::Critique: i = QMessageBox::Critical; break;
    }
    QMessageBox boite(i, titre, texte, QMessageBox::Ok, parent);
    boite.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    boite.exec();
}

bool BoitesQt::DemanderOuiNon(QWidget *parent, const QString &titre, const QString &texte) {
    QMessageBox boite(QMessageBox::Question, titre, texte, QMessageBox::Yes | QMessageBox::No, parent);
    boite.button(QMessageBox::Yes)->setText(QStringLiteral("&Oui"));
    boite.button(QMessageBox::No)->setText(QStringLiteral("&Non"));
    boite.setDefaultButton(QMessageBox::No);
    boite.setEscapeButton(QMessageBox::No);
    return boite.exec() == QMessageBox::Yes;
}

int BoitesMessages::Choisir(QWidget *, const QString &, const QString &, const QStringList &, int defaut) {
    return defaut;
}

int BoitesQt::Choisir(QWidget *parent, const QString &titre, const QString &texte, const QStringList &boutons,
                      int defaut) {
    QMessageBox boite(QMessageBox::Question, titre, texte, QMessageBox::NoButton, parent);
    std::vector<QPushButton *> poses;
    for (const QString &b : boutons) poses.push_back(boite.addButton(b, QMessageBox::ActionRole));
    if (defaut >= 0 && defaut < static_cast<int>(poses.size())) {
        boite.setDefaultButton(poses[defaut]);
        boite.setEscapeButton(poses[defaut]);
    }
    boite.exec();
    for (std::size_t k = 0; k < poses.size(); ++k)
        if (boite.clickedButton() == poses[k]) return static_cast<int>(k);
    return defaut;
}

void AppliquerApparence() {
    // Une seule fois par application, même si l'apparence est appliquée de nouveau.
    const QString nomFiltre = QStringLiteral("kesmar-entree-sur-bouton");
    if (!qApp->findChild<QObject *>(nomFiltre, Qt::FindDirectChildrenOnly)) {
        auto *filtre = new EntreeSurBouton(qApp);
        filtre->setObjectName(nomFiltre);
        qApp->installEventFilter(filtre);
        auto *style = new StyleProgramme;
        style->setObjectName(QStringLiteral("kesmar-style"));
        QApplication::setStyle(style);
    }
    // Police étroite proche de celle des anciennes fenêtres, à 11 px (8 points à 96 ppp).
    QFont police(QStringLiteral("Liberation Sans"));
    police.setPixelSize(11);
    police.setStyleHint(QFont::SansSerif);
    QApplication::setFont(police);
    // Titre du cadre posé sur sa bordure, comme les cadres classiques : les positions
    // des contrôles à l'intérieur restent celles du cadre.
    qApp->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px; padding: 0 2px; }"
        "QLabel[bordee=\"true\"] { border: 1px solid palette(dark); border-right-color: palette(light);"
        " border-bottom-color: palette(light); padding-right: 2px; }"));
}

QLabel *Etiquette(QWidget *parent, const QString &texte, QRect r, bool bordee) {
    auto *l = new QLabel(texte, parent);
    l->setGeometry(r);
    if (bordee) {
        l->setProperty("bordee", true);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    return l;
}

QPushButton *Bouton(QWidget *parent, const QString &texte, QRect r) {
    auto *b = new QPushButton(texte, parent);
    b->setGeometry(r);
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

void CentrerSurEcran(QWidget *fenetre) {
    if (QScreen *ecran = fenetre->screen()) {
        QRect cadre = fenetre->frameGeometry();
        cadre.moveCenter(ecran->availableGeometry().center());
        fenetre->move(cadre.topLeft());
    }
}

QString TexteErreurBD(const QString &contexte, const ErreurBD &e) {
    QString texte = contexte + QStringLiteral(" : ") + ExpliquerErreur(e) + u'.';
    // Les mots de SQLite, pour qui voudrait les chercher, sur une ligne à part.
    if (const QString detail = DetailErreur(e); !detail.isEmpty())
        texte += QStringLiteral("\n\nDétail (SQLite) : ") + detail;
    return texte;
}

void AfficherErreurBD(BoitesMessages &boites, QWidget *parent, const QString &contexte, const ErreurBD &e) {
    boites.Afficher(parent, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"),
                    TexteErreurBD(contexte, e));
}

QString TexteRefus(const QString &contexte, const Refus &r) {
    return r.complete() ? r.phrase() : contexte + QStringLiteral(" : ") + r.phrase() + u'.';
}

void AfficherRefus(BoitesMessages &boites, QWidget *parent, const QString &contexte, const Refus &r) {
    boites.Afficher(parent, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"), TexteRefus(contexte, r));
}

}  // namespace kesmar
