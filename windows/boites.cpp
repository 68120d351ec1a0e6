// SPDX-License-Identifier: GPL-3.0-or-later
#include "boites.h"

#include "modBD.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QIconEngine>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPen>
#include <QStyleOptionGroupBox>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QtMath>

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

// Une bordure d'un pixel à coins arrondis de 2, tracée comme le fait Qt pour une feuille de style
// (« border: 1px solid; border-radius: 2px ») : bords droits nets, chaque coin fait de deux arcs
// de 45 degrés lissés, un par bord qui s'y rejoint (même ordre, mêmes angles : mêmes pixels).
void bordureArrondie(QPainter *p, const QRect &r, const QColor &couleur) {
    const qreal x1 = r.left(), y1 = r.top(), x2 = r.right() + 1, y2 = r.bottom() + 1, d = 3;
    p->save();
    p->setPen(Qt::NoPen);
    p->setBrush(couleur);
    p->drawRect(QRectF(x1 + 2, y1, x2 - x1 - 4, 1));
    p->drawRect(QRectF(x1 + 2, y2 - 1, x2 - x1 - 4, 1));
    p->drawRect(QRectF(x1, y1 + 2, 1, y2 - y1 - 4));
    p->drawRect(QRectF(x2 - 1, y1 + 2, 1, y2 - y1 - 4));
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(couleur, 1, Qt::SolidLine, Qt::SquareCap));
    p->setBrush(Qt::NoBrush);
    const QRectF hg(x1 + 0.5, y1 + 0.5, d, d), hd(x2 - 0.5 - d, y1 + 0.5, d, d), bg(x1 + 0.5, y2 - 0.5 - d, d, d),
        bd(x2 - 0.5 - d, y2 - 0.5 - d, d, d);
    p->drawArc(hg, 135 * 16, -45 * 16);
    p->drawArc(hg, 135 * 16, 45 * 16);
    p->drawArc(hd, 0, 45 * 16);
    p->drawArc(hd, 45 * 16, 45 * 16);
    p->drawArc(bg, -90 * 16, -45 * 16);
    p->drawArc(bg, 180 * 16, 45 * 16);
    p->drawArc(bd, -90 * 16, 45 * 16);
    p->drawArc(bd, 315 * 16, 45 * 16);
    p->restore();
}

bool etiquetteBordee(const QWidget *w) { return qobject_cast<const QLabel *>(w) && w->property("bordee").toBool(); }

// Le style du bureau, tel quel, sauf deux choses qu'une feuille de style pour toute l'application
// faisait avant (elle coûtait plus d'une milliseconde au démarrage : chaque contrôle passait par elle) :
// - le cadre (QGroupBox) à titre posé sur sa bordure, comme les cadres classiques, les positions
//   des contrôles à l'intérieur restant celles du cadre : bordure « mid » à 6 px du haut, titre à
//   6 px du bord gauche, 2 px de marge autour de lui, en police normale ;
// - l'étiquette « bordee » (un montant) : bordure d'un pixel, sombre en haut et à gauche, claire
//   en bas et à droite, 2 px de marge à droite du texte.
// Et ses flèches de barre de menus sont lues au premier dessin.
class StyleProgramme : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap quoi, const QStyleOption *option, const QWidget *widget) const override {
        if (quoi == SP_ToolBarHorizontalExtensionButton || quoi == SP_ToolBarVerticalExtensionButton)
            return QIcon(new IconeAuPremierUsage(const_cast<StyleProgramme *>(this), quoi));
        return QProxyStyle::standardIcon(quoi, option, widget);
    }

    using QProxyStyle::polish;
    void polish(QWidget *w) override {
        QProxyStyle::polish(w);
        // La propriété est posée après la construction : la largeur du cadre est recalculée.
        if (auto *l = qobject_cast<QLabel *>(w); l && etiquetteBordee(l)) l->setFrameStyle(l->frameStyle());
    }

    QRect subElementRect(SubElement e, const QStyleOption *opt, const QWidget *w) const override {
        if ((e == SE_ShapedFrameContents || e == SE_FrameContents) && etiquetteBordee(w))
            return opt->rect.adjusted(1, 1, -3, -1);
        return QProxyStyle::subElementRect(e, opt, w);
    }

    void drawControl(ControlElement e, const QStyleOption *opt, QPainter *p, const QWidget *w) const override {
        if (e == CE_ShapedFrame && etiquetteBordee(w)) {
            // Couleurs actives même désactivée, comme la feuille de style ; les bords clairs
            // d'abord : les coins haut-droit et bas-gauche sont aux bords sombres.
            const QRect r = opt->rect;
            const QColor sombre = opt->palette.color(QPalette::Active, QPalette::Dark);
            const QColor clair = opt->palette.color(QPalette::Active, QPalette::Light);
            p->fillRect(QRect(r.right(), r.top(), 1, r.height()), clair);
            p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), clair);
            p->fillRect(QRect(r.left(), r.top(), r.width(), 1), sombre);
            p->fillRect(QRect(r.left(), r.top(), 1, r.height()), sombre);
            return;
        }
        QProxyStyle::drawControl(e, opt, p, w);
    }

    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex *opt, SubControl sc,
                         const QWidget *w) const override {
        if (cc == CC_GroupBox) {
            const QRect r = opt->rect;
            switch (sc) {
            case SC_GroupBoxFrame: return r.adjusted(0, 6, 0, 0);
            case SC_GroupBoxContents: return r.adjusted(1, 7, -1, -1);
            case SC_GroupBoxLabel:
            case SC_GroupBoxCheckBox: {
                const auto *gb = qstyleoption_cast<const QStyleOptionGroupBox *>(opt);
                return QRect(r.left() + 8, r.top(), gb ? opt->fontMetrics.horizontalAdvance(gb->text) : 0,
                             opt->fontMetrics.height());
            }
            default: break;
            }
        }
        return QProxyStyle::subControlRect(cc, opt, sc, w);
    }

    QSize sizeFromContents(ContentsType t, const QStyleOption *opt, const QSize &s, const QWidget *w) const override {
        if (t == CT_GroupBox) return s + QSize(2, 8);
        return QProxyStyle::sizeFromContents(t, opt, s, w);
    }

    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex *opt, QPainter *p,
                            const QWidget *w) const override {
        const auto *gb = cc == CC_GroupBox ? qstyleoption_cast<const QStyleOptionGroupBox *>(opt) : nullptr;
        if (!gb) {
            QProxyStyle::drawComplexControl(cc, opt, p, w);
            return;
        }
        // Le titre est centré dans la place de son texte et d'une espace ; la bordure s'interrompt
        // sous lui et ses marges.
        QRect titre = subControlRect(CC_GroupBox, opt, SC_GroupBoxLabel, w);
        const QFontMetricsF mesure(w ? w->font() : QApplication::font());
        titre.setWidth(qCeil(mesure.size(Qt::TextShowMnemonic, gb->text + u' ').width()));
        p->save();
        if (!gb->text.isEmpty()) p->setClipRegion(QRegion(opt->rect) - titre.adjusted(-2, 0, 2, 0));
        bordureArrondie(p, subControlRect(CC_GroupBox, opt, SC_GroupBoxFrame, w),
                        gb->palette.color(QPalette::Active, QPalette::Mid));
        p->restore();
        if (gb->text.isEmpty()) return;
        int alignement = Qt::AlignCenter;
        if (!proxy()->styleHint(SH_UnderlineShortcut, opt, w)) alignement |= Qt::TextHideMnemonic;
        QPalette pal = gb->palette;
        pal.setColor(QPalette::WindowText, gb->textColor);
        proxy()->drawItemText(p, titre, alignement, pal, gb->state & State_Enabled, gb->text, QPalette::WindowText);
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
        // Le cadre et l'étiquette bordée du programme (voir StyleProgramme).
        auto *style = new StyleProgramme;
        style->setObjectName(QStringLiteral("kesmar-style"));
        QApplication::setStyle(style);
    }
    // Police étroite proche de celle des anciennes fenêtres, à 11 px (8 points à 96 ppp).
    QFont police(QStringLiteral("Liberation Sans"));
    police.setPixelSize(11);
    police.setStyleHint(QFont::SansSerif);
    QApplication::setFont(police);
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
