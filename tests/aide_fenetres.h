// SPDX-License-Identifier: GPL-3.0-or-later
// Outils communs des tests de fenêtres : agir sur un dialogue modal, double-cliquer une ligne.
#pragma once

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <utility>

namespace kesmar::test {

// Agit sur le dialogue modal de type T pendant que son exec() tourne ; le ferme ensuite s'il
// est encore ouvert.
template <class T>
class SurveillantDe {
public:
    explicit SurveillantDe(std::function<void(T &)> action = {}) : action_(std::move(action)) {
        minuteur_.setInterval(5);
        QObject::connect(&minuteur_, &QTimer::timeout, [this] {
            auto *d = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!d) return;
            minuteur_.stop();
            ++ouvertures;
            if (action_) action_(*d);
            if (d->isVisible()) d->reject();
        });
        minuteur_.start();
    }
    int ouvertures = 0;

private:
    std::function<void(T &)> action_;
    QTimer minuteur_;
};

// Comme une vraie souris : un clic, puis le second appui qui fait le double-clic.
inline void doubleCliquer(QTreeView *v, int ligne) {
    const QModelIndex i = v->model()->index(ligne, 0);
    v->scrollTo(i);
    const QPoint p = v->visualRect(i).center();
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, p);
}

}  // namespace kesmar::test
